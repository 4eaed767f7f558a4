# Helpers for programs whose tests are linked with harness::harness.

# harness_link_whole(TARGET LIBRARY): links a static library of tests into TARGET whole.
# A linker takes from a static library only the objects that something already refers to,
# and nothing refers to a test: without this, tests kept in a static library vanish silently.
function(harness_link_whole target library)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
endfunction()

# harness_time_class(TARGET CLASS): which time limits the tests of TARGET take under
# --report-time and --ensure-time: unit (the default), integration or doc.
function(harness_time_class target class)
  if(NOT class MATCHES "^(unit|integration|doc)$")
    message(FATAL_ERROR "harness_time_class: ${class} is not one of unit, integration, doc")
  endif()
  target_compile_definitions(${target} PRIVATE HARNESS_TIME_CLASS=${class})
endfunction()

# harness_coverage(TARGET): builds TARGET with --coverage, and links the two functions of GCC's
# coverage runtime that the harness's worker processes call to write their counts after each
# test (__gcov_dump, __gcov_reset). The library refers to them weakly, so that a build without
# coverage needs nothing, and a linker takes nothing from a static library for a weak reference:
# without them the counts of tests run in workers, which end with _exit, are lost.
function(harness_coverage target)
  target_compile_options(${target} PRIVATE --coverage)
  target_link_options(${target} PRIVATE --coverage -Wl,--undefined=__gcov_dump
                      -Wl,--undefined=__gcov_reset)
endfunction()

# harness_discover_tests(TARGET): registers each test of the program TARGET as a CTest test of
# its own, named as the test. After each build the program lists its tests in the JSON listing
# (which this helper turns on for it), and each registered test runs
#   TARGET --exact NAME --show-output
# so that a failing test fails in CTest and what a test printed reaches CTest's log. Ignored
# tests are registered disabled. Every name that the library accepts is registered as it is:
# spaces, commas, brackets, quotes, `;`, `$`, backslashes, any other UTF-8.
function(harness_discover_tests target)
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_harness_tests.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_harness_include.cmake")
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DHARNESS_PROGRAM=$<TARGET_FILE:${target}>"
            "-DHARNESS_TESTS_FILE=${tests_file}"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/HarnessDiscoverTests.cmake"
    COMMENT "Listing the tests of ${target} for CTest"
    VERBATIM)
  # CTest reads this file; until the program is built it holds one test that says so.
  file(WRITE "${include_file}"
       "if(EXISTS [==[${tests_file}]==])\n"
       "  include([==[${tests_file}]==])\n"
       "else()\n"
       "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
