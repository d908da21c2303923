# The libFuzzer targets, included by the fuzzers' own project (fuzz/CMakeLists.txt,
# optimised, for long runs) and by a sanitizer build of the whole project with
# QX_FUZZ on (the test command's short run, sharing that build's core). Both
# compile every object with -fsanitize=fuzzer-no-link before coming here.
# QX_ROOT: the checkout.

# The shared fakes: a scripted platform with a virtual clock, a recording Ui.
add_library(qx_fuzz_fakes STATIC ${QX_ROOT}/tests/fakes/fake_platform.cpp
                                 ${QX_ROOT}/tests/fakes/fake_ui.cpp)
target_link_libraries(qx_fuzz_fakes PUBLIC qx_core)
target_include_directories(qx_fuzz_fakes PUBLIC ${QX_ROOT}/tests ${QX_ROOT}/fuzz)

set(QX_FUZZERS ini language user_settings commandline sc_output php_password port_line
    start_advice log_lines secret_mask db_run_log)
foreach(name IN LISTS QX_FUZZERS)
  add_executable(fuzz_${name} ${QX_ROOT}/fuzz/fuzz_${name}.cpp)
  target_link_libraries(fuzz_${name} PRIVATE qx_fuzz_fakes)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endforeach()

# The panel's decoder needs Qt's text codecs only, no display.
find_package(Qt6 COMPONENTS Core QUIET)
if(Qt6Core_FOUND)
  add_executable(fuzz_panel_text ${QX_ROOT}/fuzz/fuzz_panel_text.cpp
                                 ${QX_ROOT}/app/panel_text.cpp ${QX_ROOT}/base/shown_text.cpp)
  target_link_libraries(fuzz_panel_text PRIVATE qx_options Qt6::Core)
  target_include_directories(fuzz_panel_text PRIVATE ${QX_ROOT}/fuzz)
  target_link_options(fuzz_panel_text PRIVATE -fsanitize=fuzzer)
  list(APPEND QX_FUZZERS panel_text)
endif()

# The list scripts/fuzz runs, and a target that builds them all.
string(REPLACE ";" "\n" QX_FUZZER_LIST "${QX_FUZZERS}")
file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "${QX_FUZZER_LIST}\n")
list(TRANSFORM QX_FUZZERS PREPEND fuzz_ OUTPUT_VARIABLE QX_FUZZER_TARGETS)
add_custom_target(fuzzers DEPENDS ${QX_FUZZER_TARGETS})
