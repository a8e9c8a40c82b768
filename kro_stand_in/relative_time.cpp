/*
 * describe_age compares the age against each threshold in turn, truncates it to the chosen unit
 * with duration_cast, and count_ago words the count, adding an s unless it is exactly 1.
 */
#include "kro_stand_in/relative_time.h"

#include <string_view>

namespace kro {

namespace {

std::string count_ago(long long count, std::string_view unit) {
    std::string text = std::to_string(count);
    text += ' ';
    text += unit;
    if (count != 1) text += 's';
    text += " ago";
    return text;
}

}  // namespace

std::string describe_age(std::chrono::seconds age) {
    using namespace std::chrono;
    if (age < seconds::zero()) return "in the future";
    if (age < minutes{1}) return "less than a minute ago";
    // Example: 119 s is under an hour, so it is truncated to 1 minute, giving "1 minute ago".
    if (age < hours{1}) return count_ago(duration_cast<minutes>(age).count(), "minute");
    if (age < days{1}) return count_ago(duration_cast<hours>(age).count(), "hour");
    return count_ago(duration_cast<days>(age).count(), "day");
}

}  // namespace kro
