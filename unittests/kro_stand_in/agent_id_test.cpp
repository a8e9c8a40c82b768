/*
 * Runs a table of candidate id texts through is_plain_identifier and AgentId::parse, which must
 * agree on every row, and an accepted id must give back its text unchanged. The same table then
 * feeds the path builders from state_paths: for each accepted id, the built paths must sit
 * directly inside their directories, so no accepted text can step out of the state directory.
 */
#include "kro_stand_in/agent_id.h"

#include <string>

#include <gtest/gtest.h>

#include "kro_stand_in/state_paths.h"

namespace kro {
namespace {

struct IdRow {
    std::string_view text;
    bool accepted;
};

// The longest allowed id and one a character longer pin the length limit exactly at
// max_agent_id_length.
const std::string longest_id(max_agent_id_length, 'a');
const std::string too_long_id(max_agent_id_length + 1, 'a');

// The refused rows cover both path separators, dot names, drive and stream colons, surrounding
// spaces, a dot inside, a non-ASCII letter, an embedded NUL and a newline.
const IdRow id_rows[] = {
    {"doyle", true},
    {"a", true},
    {"Repo-bug_handler-2", true},
    {longest_id, true},
    {"", false},
    {too_long_id, false},
    {".", false},
    {"..", false},
    {"../etc/passwd", false},
    {"..\\..\\windows", false},
    {"a/b", false},
    {"/etc", false},
    {"C:", false},
    {"C:\\x", false},
    {"doyle:stream", false},
    {"doyle ", false},
    {" doyle", false},
    {"do.yle", false},
    {"d\xc3\xb6yle", false},
    {std::string_view("do\0yle", 6), false},
    {"do\nyle", false},
};

TEST(AgentId, AcceptsOnlyPlainIdentifiers) {
    for (const auto& row : id_rows) {
        SCOPED_TRACE(std::string(row.text));
        EXPECT_EQ(is_plain_identifier(row.text), row.accepted);
        const auto id = AgentId::parse(row.text);
        ASSERT_EQ(id.has_value(), row.accepted);
        if (id) {
            EXPECT_EQ(id->text(), row.text);
        }
    }
}

TEST(AgentId, PathsBuiltFromAnIdStayInsideTheirDirectory) {
    const std::filesystem::path state = "/state";
    for (const auto& row : id_rows) {
        const auto id = AgentId::parse(row.text);
        if (!id) continue;
        SCOPED_TRACE(std::string(row.text));
        // A live context path is a file inside the agent's own directory, so going up two levels
        // must reach the tracked agents directory.
        EXPECT_EQ(live_context_path(state, *id).parent_path().parent_path(), tracked_agents_directory(state));
        EXPECT_EQ(session_directory(state, *id).parent_path(), sessions_directory(state));
        // The session directory's last component must be the id text itself, not a changed or
        // encoded form.
        EXPECT_EQ(session_directory(state, *id).filename(), row.text);
    }
}

}  // namespace
}  // namespace kro
