// The names of a relative path as the walk below a case directory takes them apart and joins them
// again: '/'-separated in what it reports, whatever separators the platform reads.
#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace harness::platform {

// `names`, then `last` when it is not empty, joined by '/'.
inline std::string joined_names(const std::vector<std::string>& names, std::string_view last = {}) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : "/") + name;
    if (!last.empty()) text += (text.empty() ? "" : "/") + std::string(last);
    return text;
}

// The names of `text` between any of `separators`, empty names left out.
inline std::deque<std::string> split_names(std::string_view text, std::string_view separators) {
    std::deque<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        if (end > start) names.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

}  // namespace harness::platform
