// How large the stack of a case thread is: 2 MiB, or the minimum-stack setting when it is a whole
// decimal number (an optional leading "+"), but never less than the floor nor more than the
// ceiling. A setting that is not such a number leaves the default and does not stop the run; its
// row in option_table.cpp reads it.
#pragma once

#include <cstddef>

namespace harness {

inline constexpr std::size_t default_case_stack_size = 2 * 1024 * 1024;
// The floor: a whole run of this suite, passing and failing cases with their failure reports and
// backtraces, needed between 72 and 80 KiB of case-thread stack in a debug build and between 72
// and 80 KiB under AddressSanitizer (measured by lowering the setting until a case overflowed);
// 512 KiB leaves room for deeper library paths and other compilers.
inline constexpr std::size_t least_case_stack_size = 512 * 1024;
// The ceiling: 1 GiB, far beyond any case's need, a size that both systems' thread creation takes
// (Windows takes 32 bits of it), and well clear of the page rounding that would overflow near 2^64.
inline constexpr std::size_t most_case_stack_size = std::size_t{1} << 30;

}  // namespace harness
