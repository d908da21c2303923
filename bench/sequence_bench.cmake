# The control panel's own cost of a start of two stopped services, against the
# stand-in world (Linux only). Included from bench/CMakeLists.txt.
if(NOT WIN32 AND TARGET winsim)
  add_executable(sequence_bench ${CMAKE_CURRENT_LIST_DIR}/sequence_bench.cpp)
  target_link_libraries(sequence_bench PRIVATE qx_testsupport benchmark::benchmark)
  target_compile_definitions(sequence_bench PRIVATE QX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(sequence_bench winsim)
endif()
