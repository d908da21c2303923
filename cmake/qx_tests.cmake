# How a GoogleTest binary joins ctest and the sanitizer passes.
#
#   qx_add_gtest(<target> LABELS <label>... PASSES <asan|tsan>... | PASSES none
#                [TEST_FILTER <gtest filter>] [PROPERTIES <name> <value>...])
#
# Each pass builds the binaries registered for it (the targets asan_tests and
# tsan_tests, made by qx_add_pass_targets) and runs the tests labelled with its
# name (ctest -L '^asan$'), so what a pass builds and what it runs are the same
# list. PASSES is required: a new test binary says where it runs, and
# qx_check_gtest_registration fails the configuration for one that skipped this
# function, rather than letting it fall out of the passes unnoticed.
include_guard(GLOBAL)
include(GoogleTest)

set(QX_SANITIZER_PASSES asan tsan)

function(qx_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_FILTER" "LABELS;PASSES;PROPERTIES")
  if(NOT arg_PASSES)
    message(FATAL_ERROR "qx_add_gtest(${target}): name the sanitizer passes that run it "
                        "(PASSES asan tsan, or PASSES none)")
  endif()
  set(labels ${arg_LABELS})
  foreach(pass IN LISTS arg_PASSES)
    if(pass STREQUAL "none")
      continue()
    endif()
    if(NOT pass IN_LIST QX_SANITIZER_PASSES)
      message(FATAL_ERROR "qx_add_gtest(${target}): unknown pass ${pass}")
    endif()
    list(APPEND labels ${pass})
    set_property(GLOBAL APPEND PROPERTY QX_PASS_TARGETS_${pass} ${target})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QX_GTEST_TARGETS ${target})
  set(filter)
  if(arg_TEST_FILTER)
    set(filter TEST_FILTER ${arg_TEST_FILTER})
  endif()
  gtest_discover_tests(${target} ${filter} TEST_LIST ${target}_TESTS
    PROPERTIES ${arg_PROPERTIES} DISCOVERY_TIMEOUT 60)
  # The labels go on after discovery, from a script of their own: the
  # discovery's PROPERTIES would split a list of labels into separate
  # arguments.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${script}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# A binary that links GoogleTest but has no ctest entry (e.g. the soak run).
function(qx_gtest_without_ctest target)
  set_property(GLOBAL APPEND PROPERTY QX_GTEST_TARGETS ${target})
endfunction()

# Tests that are not GoogleTest binaries join a pass through this label.
function(qx_add_to_passes)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "TESTS;LABELS;PASSES")
  set(labels ${arg_LABELS})
  foreach(pass IN LISTS arg_PASSES)
    list(APPEND labels ${pass})
  endforeach()
  set_tests_properties(${arg_TESTS} PROPERTIES LABELS "${labels}")
endfunction()

# One target per pass that builds exactly its binaries. Call once, after every
# test folder has been added.
function(qx_add_pass_targets)
  foreach(pass IN LISTS QX_SANITIZER_PASSES)
    get_property(targets GLOBAL PROPERTY QX_PASS_TARGETS_${pass})
    add_custom_target(${pass}_tests)
    if(targets)
      add_dependencies(${pass}_tests ${targets})
    endif()
  endforeach()
endfunction()

# Every executable below `dir` that links GoogleTest went through
# qx_add_gtest (or qx_gtest_without_ctest).
function(qx_check_gtest_registration dir)
  get_property(registered GLOBAL PROPERTY QX_GTEST_TARGETS)
  set(dirs ${dir})
  while(dirs)
    list(POP_FRONT dirs d)
    get_property(subdirs DIRECTORY ${d} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(type STREQUAL "EXECUTABLE" AND "${libs}" MATCHES "GTest::"
         AND NOT t IN_LIST registered)
        message(FATAL_ERROR "${t} links GoogleTest but was not added with qx_add_gtest "
                            "(cmake/qx_tests.cmake): the sanitizer passes would not know of it")
      endif()
    endforeach()
  endwhile()
endfunction()
