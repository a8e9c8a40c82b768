// Placeholder until the terminfo and console-attribute terminals exist: plain standard output.
#include "harness/console/console_output.h"

namespace harness {

ConsoleOutput make_console_output() { return ConsoleOutput::plain(make_stdout_sink()); }

}  // namespace harness
