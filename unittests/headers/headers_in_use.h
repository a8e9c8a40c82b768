// One function per public header in use, each in a file that includes that header alone; each
// returns what the main program checks.
#pragma once

#include <string>

std::string case_list_in_use();
std::string checks_in_use();
std::string golden_in_use();
std::string process_in_use();
std::string temp_directory_in_use();
std::string text_in_use();
