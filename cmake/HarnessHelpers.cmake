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
