# The window's speed against the stand-in world (Linux only). Included from
# bench/CMakeLists.txt. Run:
#   build/bench/window_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
# and read the medians of the counters. QX_BENCH_IDLE_SECONDS (default 60) sets
# how long the idle window is watched; QX_BENCH_NAIVE_LINES (default 20000) how
# many lines the naive panel gets.
if(NOT WIN32 AND TARGET winsim AND TARGET qx_gui)
  add_executable(window_bench ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
  target_link_libraries(window_bench PRIVATE qx_gui qx_testsupport benchmark::benchmark)
  target_compile_definitions(window_bench PRIVATE QX_WINSIM_DIR="${PROJECT_SOURCE_DIR}/tools/winsim")
  add_dependencies(window_bench winsim)
endif()
