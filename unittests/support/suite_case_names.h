// The names of golden_live's cases in registry order (ascending byte order), for the tests that run
// the built suite and for tests of case order that want the suite's own names. The registry in
// tests/golden_live.cpp lives in the suite's program, which our tests never share, so the names are
// written here once; the end-to-end listing tests hold them to the built suite's listing.
#pragma once

#include <string_view>

namespace testing_support {

inline constexpr std::string_view suite_case_names[] = {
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

}  // namespace testing_support
