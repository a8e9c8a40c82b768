# Lists the cases of a suite built on the harness and writes the CTest file that registers one test
# per case (see golden_discover_cases.cmake). Runs with -P after a build, or is included by ctest
# itself; GOLDEN_DISCOVERY_SETTINGS names the file of settings that golden_discover_cases wrote.

cmake_policy(VERSION 3.25)
include("${GOLDEN_DISCOVERY_SETTINGS}")

# A value as a bracket argument, which CMake reads back byte for byte.
function(_golden_bracket value out)
  set(equals "=")
  while(value MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${value}]${equals}]" PARENT_SCOPE)
endfunction()

# The settings that would narrow a run to a share or a filtered part of the suite: the suite's own
# shard pair, the pair and status file of build systems' test runners, and their filter.
set(narrowing_settings
  "${golden_discovery_settings_prefix}TOTAL_SHARDS" "${golden_discovery_settings_prefix}SHARD_INDEX"
  TEST_TOTAL_SHARDS TEST_SHARD_INDEX TEST_SHARD_STATUS_FILE TESTBRIDGE_TEST_ONLY)

# The names of the cases that `<program> --list <extra...> --format terse` prints, one per
# "{name}: {kind}" line. The narrowing settings are taken away: the listing is the whole suite's.
function(_golden_list_cases out)
  list(TRANSFORM narrowing_settings PREPEND --unset= OUTPUT_VARIABLE unset_narrowing)
  execute_process(
    COMMAND "${golden_discovery_cmake}" -E env ${unset_narrowing} ${golden_discovery_environment}
            ${golden_discovery_emulator} "${golden_discovery_program}" ${golden_discovery_args}
            --list ${ARGN} --format terse
    WORKING_DIRECTORY "${golden_discovery_working_directory}"
    TIMEOUT ${golden_discovery_timeout}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  if(NOT status STREQUAL "0")
    list(JOIN golden_discovery_args " " args)
    string(CONCAT failure
      "Listing the cases of ${golden_discovery_target} failed (${status}):\n"
      "  ${golden_discovery_program} ${args} --list ${ARGN} --format terse\n${listing}${errors}")
    set(listing_failure "${failure}" PARENT_SCOPE)
    return()
  endif()
  set(names "")
  string(REPLACE "\r\n" "\n" listing "${listing}")
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(.+): (test|benchmark)$")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "Listing the cases of ${golden_discovery_target}: unexpected line \"${line}\"")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The properties that every test shares.
set(shared_properties "")
foreach(property WORKING_DIRECTORY LABELS ENVIRONMENT)
  string(TOLOWER "${property}" variable)
  if(NOT "${golden_discovery_${variable}}" STREQUAL "")
    _golden_bracket("${golden_discovery_${variable}}" value)
    string(APPEND shared_properties " ${property} ${value}")
  endif()
endforeach()
# Each test runs its one case whatever the caller's environment, and fails when its run selected
# none (the pretty report's first line then says so).
list(TRANSFORM narrowing_settings APPEND =unset: OUTPUT_VARIABLE unset_narrowing)
_golden_bracket("${unset_narrowing}" value)
string(APPEND shared_properties " ENVIRONMENT_MODIFICATION ${value}")
set(fail_expressions "running 0 tests")
set(extra "${golden_discovery_properties}")
while(NOT "${extra}" STREQUAL "")
  list(POP_FRONT extra name value)
  if(name STREQUAL "FAIL_REGULAR_EXPRESSION")
    list(APPEND fail_expressions "${value}")
    continue()
  endif()
  _golden_bracket("${value}" value)
  string(APPEND shared_properties " ${name} ${value}")
endwhile()
_golden_bracket("${fail_expressions}" value)
string(APPEND shared_properties " FAIL_REGULAR_EXPRESSION ${value}")

set(command_head "")
foreach(part IN LISTS golden_discovery_emulator ITEMS "${golden_discovery_program}" LISTS golden_discovery_args)
  _golden_bracket("${part}" part)
  string(APPEND command_head " ${part}")
endforeach()

# ctest includes this file once per target, in one scope: nothing of another target's listing stays.
unset(listing_failure)
_golden_list_cases(all_cases)
if(NOT DEFINED listing_failure)
  _golden_list_cases(ignored_cases --ignored)
endif()
if(DEFINED listing_failure)
  # With EVERY_TEST a listing that fails (a case directory gone, two transcripts of one name) must
  # not take every other test of the project with it: the one test in its place runs the listing
  # again, so it fails and shows why, until the cause is gone.
  if(golden_discovery_mode STREQUAL "EVERY_TEST")
    message(WARNING "${listing_failure}")
    _golden_bracket("${golden_discovery_target}_LISTING_FAILED" test_name)
    file(WRITE "${golden_discovery_cases_file}"
      "# Written by golden_discover_cases: the listing of ${golden_discovery_target} failed.\n"
      "add_test(${test_name}${command_head} --list --format terse)\n"
      "set_tests_properties(${test_name} PROPERTIES${shared_properties})\n")
    return()
  endif()
  message(FATAL_ERROR "${listing_failure}")
endif()

set(content "# Written by golden_discover_cases from the listing of ${golden_discovery_target}.\n")
foreach(name IN LISTS all_cases)
  _golden_bracket("${golden_discovery_prefix}${name}" test_name)
  _golden_bracket("${name}" case_name)
  # A name that looks like an option is kept a name.
  set(end_of_options "")
  if(name MATCHES "^-")
    set(end_of_options " --")
  endif()
  string(APPEND content
    "add_test(${test_name}${command_head} --exact${end_of_options} ${case_name})\n"
    "set_tests_properties(${test_name} PROPERTIES${shared_properties})\n")
  if(name IN_LIST ignored_cases)
    string(APPEND content "set_tests_properties(${test_name} PROPERTIES DISABLED TRUE)\n")
  endif()
endforeach()
file(WRITE "${golden_discovery_cases_file}" "${content}")
