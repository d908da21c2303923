# What watching the services costs per idle minute (Linux only). Included from
# bench/CMakeLists.txt. Run:
#   build/bench/idle_cost_bench
# and read processes_per_min and the CPU counters. QX_BENCH_IDLE_SECONDS
# (default 60) sets how long each case watches. The Windows path under Wine:
#   python3 bench/wine_watch_cost.py --build build-windows --wine "$(command -v wine)"
# after scripts/cross-windows.sh --build-only.
if(NOT WIN32 AND TARGET winsim AND TARGET qx_gui AND TARGET qxctl)
  add_executable(idle_cost_bench ${CMAKE_CURRENT_LIST_DIR}/idle_cost_bench.cpp)
  target_link_libraries(idle_cost_bench PRIVATE qx_gui qx_testsupport benchmark::benchmark)
  target_compile_definitions(idle_cost_bench PRIVATE
    QX_WINSIM_DIR="${PROJECT_SOURCE_DIR}/tools/winsim" QX_QXCTL="$<TARGET_FILE:qxctl>")
  add_dependencies(idle_cost_bench winsim qxctl)
endif()
