# golden_discover_cases: one CTest test per case of a suite built on the harness.
#
#   golden_discover_cases(<target>
#     [PREFIX <text>]                   put before every case name in the test's name
#     [SETTINGS_PREFIX <text>]          the suite's settings_prefix (SuiteHooks); default GOLDEN_TEST_
#     [ARGS <argument>...]              put before the harness's options in the listing and every test
#     [LABELS <label>...]               labels of every test
#     [ENVIRONMENT <NAME=value>...]     environment of every test and of the listing
#     [WORKING_DIRECTORY <directory>]   default: the current binary directory
#     [PROPERTIES <name> <value>...]    further test properties, for example TIMEOUT 300
#     [DISCOVERY_MODE POST_BUILD|PRE_TEST|EVERY_TEST]
#     [DISCOVERY_TIMEOUT <seconds>]     for the listing; default 60
#   )
#
# The cases are listed with the program's own `--list --format terse` (and `--list --ignored` for
# the ignored ones), never at configure time: with POST_BUILD (the default) right after the
# target is linked, with PRE_TEST when ctest reads its test files, and then only when the program
# is newer than the last listing, and with EVERY_TEST every time ctest reads its test files, for a
# program whose cases come from files read at run time (golden_cli's transcripts): a new file is a
# test at the next ctest, without a build or CMake, and a listing that fails is one failing test
# `<target>_LISTING_FAILED` (running the listing again) instead of an error that stops ctest. Each case `name` becomes the test
# `<prefix>name` running `<program> <args...> --exact name`; an ignored case is registered
# DISABLED. ARGS may hold generator expressions ($<TARGET_FILE:tool>), and are the program's own
# leading options, such as golden_cli's `--cases DIR --program PATH`. The tests reach ctest through
# an include file of the directory (TEST_INCLUDE_FILES), so a new case shows up after a build
# without running CMake again. Until the target is built there is one failing test
# `<target>_NOT_BUILT`.
#
# A cross build lists through the target's CROSSCOMPILING_EMULATOR, and by default in PRE_TEST
# mode: an emulator such as Wine often needs settings (its prefix) that only the test run has.
# The shard settings (the suite's own pair, named by SETTINGS_PREFIX, and the runners' TEST_...
# ones) and the TESTBRIDGE_TEST_ONLY filter never reach a listing or a test: each test runs
# exactly its one case. A test whose run selects no case ("running 0 tests", say because the case
# has gone from the program since the listing) fails.

function(golden_discover_cases target)
  # Found beside this file, whichever directory calls: the package's or a tree that took this
  # project in with add_subdirectory or FetchContent.
  set(_golden_discover_cases_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/golden_discover_cases_add_tests.cmake")
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "PREFIX;SETTINGS_PREFIX;WORKING_DIRECTORY;DISCOVERY_MODE;DISCOVERY_TIMEOUT" "ARGS;LABELS;ENVIRONMENT;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "golden_discover_cases: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "golden_discover_cases: ${target} is not a target")
  endif()
  # golden::golden_cli of a tree taken in with add_subdirectory or FetchContent is an alias.
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  if(NOT DEFINED arg_SETTINGS_PREFIX)
    set(arg_SETTINGS_PREFIX GOLDEN_TEST_)
  endif()
  # The prefix becomes part of environment variable names, which CMake lists separate with ";".
  if(NOT arg_SETTINGS_PREFIX MATCHES "^[A-Za-z0-9_]*$")
    message(FATAL_ERROR "golden_discover_cases: SETTINGS_PREFIX must be letters, digits and underscores, not ${arg_SETTINGS_PREFIX}")
  endif()
  if(NOT DEFINED arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT DEFINED arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()
  set(emulator "")
  if(CMAKE_CROSSCOMPILING)
    set(emulator "$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>")
  endif()
  if(NOT DEFINED arg_DISCOVERY_MODE)
    if(CMAKE_CROSSCOMPILING)
      set(arg_DISCOVERY_MODE PRE_TEST)
    else()
      set(arg_DISCOVERY_MODE POST_BUILD)
    endif()
  endif()
  if(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST|EVERY_TEST)$")
    message(FATAL_ERROR "golden_discover_cases: DISCOVERY_MODE must be POST_BUILD, PRE_TEST or EVERY_TEST, not ${arg_DISCOVERY_MODE}")
  endif()

  # Multi-configuration generators keep one listing per configuration.
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  # An imported target's name (golden::golden_cli) holds characters that file names must not.
  string(MAKE_C_IDENTIFIER "${target}" file_stem)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${file_stem}")
  if(multi_config)
    set(settings_file "${base}_discovery-$<CONFIG>.cmake")
    set(settings_file_at_test_time "${base}_discovery-\${CTEST_CONFIGURATION_TYPE}.cmake")
    set(cases_file "${base}_cases-$<CONFIG>.cmake")
  else()
    set(settings_file "${base}_discovery.cmake")
    set(settings_file_at_test_time "${settings_file}")
    set(cases_file "${base}_cases.cmake")
  endif()
  set(include_file "${base}_include.cmake")

  # Everything the listing needs, generator expressions resolved, as bracket arguments so that no
  # character of a value is read as CMake syntax.
  set(settings "")
  foreach(pair
      "program;$<TARGET_FILE:${target}>" "emulator;${emulator}" "target;${target}"
      "prefix;${arg_PREFIX}" "settings_prefix;${arg_SETTINGS_PREFIX}" "mode;${arg_DISCOVERY_MODE}"
      "working_directory;${arg_WORKING_DIRECTORY}"
      "timeout;${arg_DISCOVERY_TIMEOUT}" "cases_file;${cases_file}" "cmake;${CMAKE_COMMAND}")
    list(POP_FRONT pair name)
    string(APPEND settings "set(golden_discovery_${name} [==[${pair}]==])\n")
  endforeach()
  # Lists keep their ";" inside the brackets and stay lists when set() reads them.
  string(APPEND settings
    "set(golden_discovery_args [==[${arg_ARGS}]==])\n"
    "set(golden_discovery_labels [==[${arg_LABELS}]==])\n"
    "set(golden_discovery_environment [==[${arg_ENVIRONMENT}]==])\n"
    "set(golden_discovery_properties [==[${arg_PROPERTIES}]==])\n")
  file(GENERATE OUTPUT "${settings_file}" CONTENT "${settings}")

  # Another target's settings, read before by the same ctest, must not stand in for missing ones.
  set(forget_other_targets "set(golden_discovery_program \"\")\n" "set(golden_discovery_cases_file \"\")\n")
  set(not_built "add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])")
  get_target_property(imported ${target} IMPORTED)
  if(imported AND arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    message(FATAL_ERROR "golden_discover_cases: ${target} is imported, so it is never built here: give DISCOVERY_MODE PRE_TEST or EVERY_TEST")
  endif()
  if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    add_custom_command(TARGET ${target} POST_BUILD
      BYPRODUCTS "${cases_file}"
      COMMAND "${CMAKE_COMMAND}" "-DGOLDEN_DISCOVERY_SETTINGS=${settings_file}"
              -P "${_golden_discover_cases_script}"
      VERBATIM)
    file(WRITE "${include_file}"
      ${forget_other_targets}
      "include(\"${settings_file_at_test_time}\" OPTIONAL)\n"
      "if(golden_discovery_cases_file AND EXISTS \"\${golden_discovery_cases_file}\")\n"
      "  include(\"\${golden_discovery_cases_file}\")\n"
      "else()\n"
      "  ${not_built}\n"
      "endif()\n")
  elseif(arg_DISCOVERY_MODE STREQUAL "EVERY_TEST")
    file(WRITE "${include_file}"
      ${forget_other_targets}
      "include(\"${settings_file_at_test_time}\" OPTIONAL)\n"
      "if(golden_discovery_program AND EXISTS \"\${golden_discovery_program}\")\n"
      "  set(GOLDEN_DISCOVERY_SETTINGS \"${settings_file_at_test_time}\")\n"
      "  include(\"${_golden_discover_cases_script}\")\n"
      "  include(\"\${golden_discovery_cases_file}\")\n"
      "else()\n"
      "  ${not_built}\n"
      "endif()\n")
  else()
    file(WRITE "${include_file}"
      ${forget_other_targets}
      "include(\"${settings_file_at_test_time}\" OPTIONAL)\n"
      "if(golden_discovery_program AND EXISTS \"\${golden_discovery_program}\")\n"
      "  if(NOT EXISTS \"\${golden_discovery_cases_file}\" OR\n"
      "     \"\${golden_discovery_program}\" IS_NEWER_THAN \"\${golden_discovery_cases_file}\")\n"
      "    set(GOLDEN_DISCOVERY_SETTINGS \"${settings_file_at_test_time}\")\n"
      "    include(\"${_golden_discover_cases_script}\")\n"
      "  endif()\n"
      "  include(\"\${golden_discovery_cases_file}\")\n"
      "else()\n"
      "  ${not_built}\n"
      "endif()\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
