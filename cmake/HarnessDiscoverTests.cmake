# Run by harness_discover_tests after each build of a test program: lists the program's tests
# and writes HARNESS_TESTS_FILE, the add_test calls CTest reads.
#
# The JSON listing is read, not a human format: its names are escaped JSON strings on lines of
# their own, whatever they hold. Nothing here goes through a CMake list, whose `;` and brackets
# would split or join names: lines are cut by position, and each name is written inside a
# bracket argument long enough that no `]=...=]` in it can close it.

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env HARNESS_UNSTABLE=1
          "${HARNESS_PROGRAM}" -Z unstable-options --list --format json
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${HARNESS_PROGRAM} failed (${status}):\n${errors}")
endif()

# A bracket argument that holds `text` as it is.
function(_harness_bracket text out)
  set(equals "=")
  while(text MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()

_harness_bracket("${HARNESS_PROGRAM}" program)
set(script "")
while(NOT listing STREQUAL "")
  string(FIND "${listing}" "\n" end)
  if(end EQUAL -1)
    set(line "${listing}")
    set(listing "")
  else()
    string(SUBSTRING "${listing}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${listing}" ${next} -1 listing)
  endif()
  string(JSON event ERROR_VARIABLE not_an_entry GET "${line}" event)
  if(not_an_entry OR NOT event STREQUAL "discovered")
    continue()
  endif()
  string(JSON name GET "${line}" name)
  string(JSON ignored GET "${line}" ignore)
  _harness_bracket("${name}" quoted)
  string(APPEND script "add_test(${quoted} ${program} --exact ${quoted} --show-output)\n")
  if(ignored)
    string(APPEND script "set_tests_properties(${quoted} PROPERTIES DISABLED TRUE)\n")
  endif()
endwhile()
file(WRITE "${HARNESS_TESTS_FILE}" "${script}")
