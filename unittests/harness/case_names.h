// The names of a 14-case suite and helpers for tests of case order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "harness/test_case.h"

namespace harness::testing {

inline const std::vector<std::string_view> suite_names = {
    "fork_invalid_src_id_rejected",
    "fork_no_context_exits_1",
    "golden_clear_psyche_none",
    "golden_list_empty",
    "golden_list_psyches_empty",
    "golden_psyche_download_exists",
    "golden_psyche_download_none",
    "golden_pulse_wait_too_short",
    "golden_unknown_cmd",
    "pick_spec_all_online_agents_emits_all_live",
    "pick_spec_one_offline_agent_emits_auto",
    "pick_spec_resolve_invalid_id_returns_error",
    "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
    "pick_spec_zero_agents_emits_prompt_new",
};

// The names in order, separated by single spaces.
inline std::string names_of(const std::vector<TestCase>& cases) {
    std::string text;
    for (const TestCase& test_case : cases) {
        if (!text.empty()) text += ' ';
        text += test_case.name;
    }
    return text;
}

}  // namespace harness::testing
