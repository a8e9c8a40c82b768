/*
 * Formats benchmark figures as decimal text with a comma between groups of three digits and two
 * decimals. benchmark_summary builds on thousands_grouped to right-align the median and append the
 * deviation and any throughput.
 */
#include "runner/report/benchmark_summary.h"

#include <cmath>
#include <cstdio>

#include "harness/text.h"

namespace harness {
namespace {

std::string padded_left(std::string text, std::size_t width, char fill) {
    if (text.size() < width) text.insert(0, width - text.size(), fill);
    return text;
}

// The whole part of a non-negative value, in decimal without exponent, for any double.
std::string whole_part(double value) {
    // %.0f on the largest double writes about 309 digits, so 400 bytes hold every whole part.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::trunc(value));
    return buffer;
}

}  // namespace

// The value is split by powers of 1000 from 10^9 down, keeping the remainder each step. For 1005
// the 10^3 step writes "1," and leaves 5. The last step writes "5.00", padded to "005.00", which
// gives "1,005.00".
std::string thousands_grouped(double value) {
    std::string result;
    bool written = false;
    for (const int power : {9, 6, 3, 0}) {
        const double base = std::pow(10.0, power);
        // Leading groups are skipped until one is nonzero, and the last step always writes.
        if (power == 0 || written || value / base >= 1) {
            if (power == 0) {
                const std::string decimals = fixed_decimals(value / base, 2);
                result += written ? padded_left(decimals, 6, '0') : decimals;
            } else {
                const std::string whole = whole_part(value / base);
                result += written ? padded_left(whole, 3, '0') : whole;
                result += ',';
            }
            written = true;
        }
        value = std::fmod(value, base);
    }
    return result;
}

std::string benchmark_summary(const BenchSummary& summary) {
    std::string text = padded_left(thousands_grouped(summary.median), 14, ' ');
    text += " ns/iter (+/- ";
    text += thousands_grouped(summary.deviation);
    text += ')';
    // The throughput part is omitted whenever it is 0.
    if (summary.mb_per_second != 0) {
        text += " = ";
        text += std::to_string(summary.mb_per_second);
        text += " MB/s";
    }
    return text;
}

}  // namespace harness
