/*
 * Checks the two deterministic pieces that case ordering rests on: siphash13 against fixed 64-bit
 * results, and shuffle_cases against fixed name orders for several seeds. Each shuffle row builds
 * cases that differ only by name, keeps the suite names that contain the row's filter, shuffles
 * them in place and compares the joined names. Any change to the hash or the shuffle shows up as a
 * changed order.
 */
#include "runner/shuffle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "unittests/runner/case_names.h"

namespace harness {
namespace {

using testing::names_of;
using testing::suite_names;

// The body every case gets. An empty BodyResult is what a passing body returns, so nothing but the
// names sets these cases apart.
BodyResult passes() { return std::nullopt; }

std::vector<TestCase> cases_named(const std::vector<std::string_view>& names) {
    std::vector<TestCase> cases;
    for (const auto name : names) cases.push_back(integration_test(name, "shuffle_test.cpp", 1, passes));
    return cases;
}

// One hash row: the input bytes and the 64-bit value siphash13 must return for them.
struct SipHashRow {
    std::vector<std::uint8_t> data;
    std::uint64_t expected;
};

// Values from CPython's own SipHash-1-3 (unittests/runner/shuffle_vectors.py).
TEST(SipHash13, MatchesAnIndependentImplementation) {
    // One loop fills both inputs with their own indices, giving bytes 0..14 and 0..63.
    std::vector<std::uint8_t> fifteen(15), sixty_four(64);
    for (std::size_t i = 0; i < 64; ++i) {
        if (i < 15) fifteen[i] = static_cast<std::uint8_t>(i);
        sixty_four[i] = static_cast<std::uint8_t>(i);
    }
    // The lengths 1, 7, 8, 15 and 64 sit on both sides of SipHash's 8-byte word: 7 is a tail
    // alone, 8 one full word, 15 a word plus a 7-byte tail, and 64 eight words with no tail.
    const SipHashRow rows[] = {
        {{'a'}, 4644417185603328019ULL},
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g'}, 7904145750247929094ULL},
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, 4574395652268504554ULL},
        {fifteen, 17514137373579004394ULL},
        {sixty_four, 8493894268803903686ULL},
    };
    for (const SipHashRow& row : rows) EXPECT_EQ(siphash13(0, 0, row.data), row.expected);
}

// One shuffle row: the seed, a substring that selects suite names, and the expected order as names
// joined by single spaces.
struct ShuffleRow {
    std::uint64_t seed;
    std::string_view filter;
    std::string_view expected;
};

// Orders from the independent implementation in unittests/runner/shuffle_vectors.py.
TEST(ShuffleCases, GivesTheOrderOfAnIndependentImplementation) {
    // Seed 42 appears twice. With the "golden" filter the seven golden cases come out in an order
    // that is not the full seed-42 order with the other names dropped. That shows the shuffle runs
    // on the filtered list.
    const ShuffleRow rows[] = {
        {0, "",
         "pick_spec_three_offline_agents_emits_pick_sorted_by_recency pick_spec_zero_agents_emits_prompt_new "
         "golden_list_empty pick_spec_all_online_agents_emits_all_live golden_unknown_cmd fork_no_context_exits_1 "
         "golden_psyche_download_none golden_psyche_download_exists golden_pulse_wait_too_short "
         "golden_list_psyches_empty pick_spec_one_offline_agent_emits_auto "
         "pick_spec_resolve_invalid_id_returns_error golden_clear_psyche_none fork_invalid_src_id_rejected"},
        {42, "",
         "golden_pulse_wait_too_short pick_spec_one_offline_agent_emits_auto golden_psyche_download_none "
         "golden_psyche_download_exists golden_clear_psyche_none "
         "pick_spec_three_offline_agents_emits_pick_sorted_by_recency fork_invalid_src_id_rejected "
         "pick_spec_all_online_agents_emits_all_live golden_list_psyches_empty golden_list_empty "
         "pick_spec_zero_agents_emits_prompt_new pick_spec_resolve_invalid_id_returns_error golden_unknown_cmd "
         "fork_no_context_exits_1"},
        {18446744073709551615ULL, "",
         "golden_list_psyches_empty pick_spec_one_offline_agent_emits_auto golden_unknown_cmd "
         "golden_clear_psyche_none pick_spec_zero_agents_emits_prompt_new golden_list_empty "
         "fork_invalid_src_id_rejected golden_psyche_download_exists "
         "pick_spec_three_offline_agents_emits_pick_sorted_by_recency golden_psyche_download_none "
         "golden_pulse_wait_too_short pick_spec_all_online_agents_emits_all_live fork_no_context_exits_1 "
         "pick_spec_resolve_invalid_id_returns_error"},
        {42, "golden",
         "golden_pulse_wait_too_short golden_list_empty golden_psyche_download_none golden_clear_psyche_none "
         "golden_list_psyches_empty golden_psyche_download_exists golden_unknown_cmd"},
    };
    for (const ShuffleRow& row : rows) {
        SCOPED_TRACE(row.seed);
        std::vector<std::string_view> names;
        for (const auto name : suite_names) {
            // An empty filter is found at offset 0 in every name, so those rows keep all fourteen
            // suite names.
            if (name.find(row.filter) != std::string_view::npos) names.push_back(name);
        }
        std::vector<TestCase> cases = cases_named(names);
        shuffle_cases(row.seed, cases);
        EXPECT_EQ(names_of(cases), row.expected);
    }
}

}  // namespace
}  // namespace harness
