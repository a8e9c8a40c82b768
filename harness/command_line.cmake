# The command line's sources beside command_line.cpp. Included by harness/CMakeLists.txt; the
# command-line tests include it too, so the guard keeps the sources from being added twice.
include_guard(GLOBAL)
target_sources(harness PRIVATE ${CMAKE_CURRENT_LIST_DIR}/help_text.cpp)
