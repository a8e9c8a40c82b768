// The help text, rendered from the rows of the option table: rows of a 24-column option column and
// descriptions filled greedily to 54 columns.
#pragma once

#include <string>
#include <string_view>

#include "harness/settings.h"
#include "runner/option_table.h"

namespace harness {

// A description filled greedily into lines of at most 54 characters (a longer word stands
// alone), joined by a line break and 24 spaces. A source line without words gives no line.
std::string fill_description(std::string_view description);

// One help row: the option column padded to 24 characters (or followed by a line break and 24
// spaces when it is longer), then the filled description, whose setting names carry the suite's
// prefix. No line break at the end.
std::string help_row(const OptionRow& option, std::string_view settings_prefix = settings::default_prefix);

// The complete help text for `program_path`, ending with a line break.
std::string help_text(std::string_view program_path, std::string_view settings_prefix = settings::default_prefix);

}  // namespace harness
