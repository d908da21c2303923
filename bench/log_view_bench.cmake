# The log view's first read of a 1 GB log against reading the whole file, and
# the support report on a demo installation of the stand-in world (Linux only).
# Included from bench/CMakeLists.txt.
if(NOT WIN32)
  add_executable(log_view_bench ${CMAKE_CURRENT_LIST_DIR}/log_view_bench.cpp)
  target_link_libraries(log_view_bench PRIVATE qx_testsupport)
endif()
if(NOT WIN32 AND TARGET winsim)
  add_executable(report_bench ${CMAKE_CURRENT_LIST_DIR}/report_bench.cpp)
  target_link_libraries(report_bench PRIVATE qx_testsupport benchmark::benchmark)
  target_compile_definitions(report_bench PRIVATE QX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(report_bench winsim)
endif()
