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
