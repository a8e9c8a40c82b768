// Makes standard output and standard error pass bytes through unchanged, so that the tool writes
// the same bytes on every system (no "\n" to "\r\n" translation). standard_streams_posix.cpp and
// standard_streams_windows.cpp implement it.
#pragma once

namespace kro {

// Called once at start, before anything is written.
void use_binary_standard_streams();

}  // namespace kro
