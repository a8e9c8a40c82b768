/*
 * Tests parse_agent_registry on JSON texts and read_agent_registry on a repo in a temporary
 * directory. Parsing keeps usable entries in document order and lists string ids that are not
 * plain identifiers as refused. It fails with a KroErrc when the document has the wrong shape.
 * Reading treats a repo with no registry file as one with no agents, but a directory in the file's
 * place as an error.
 */
#include "kro_stand_in/agent_registry.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kro_stand_in/kro_error.h"
#include "kro_stand_in/state_paths.h"
#include "temp_directory.h"

namespace kro {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Reduces a registry to its id texts so that order and content can be checked with one vector
// comparison.
std::vector<std::string> ids_of(const AgentRegistry& registry) {
    std::vector<std::string> ids;
    for (const auto& agent : registry.agents) ids.push_back(agent.id.text());
    return ids;
}

TEST(AgentRegistry, KeepsTheEntriesInTheRegistrysOrder) {
    const auto registry = parse_agent_registry(
        R"({"version":2,"ids":[{"id":"deployah","last_active":"2026-05-05T14:00:00Z"},)"
        R"({"id":"doyle","last_active":"2026-05-10T11:00:00Z"},{"id":"todlando","last_active":"2026-05-09T14:00:00Z"}],)"
        R"("last_used":"doyle"})");
    ASSERT_TRUE(registry);
    EXPECT_EQ(ids_of(*registry), (std::vector<std::string>{"deployah", "doyle", "todlando"}));
    // "2026-05-10T11:00:00Z" must come back as that day plus 11 hours, at whole-second precision.
    EXPECT_EQ(registry->agents[1].last_active, std::optional<UtcSeconds>(sys_days{2026y / May / 10} + 11h));
    EXPECT_TRUE(registry->refused_ids.empty());
}

TEST(AgentRegistry, SkipsEntriesThatCannotNameAnAgent) {
    // Traced: "../etc/passwd" and "a/b" are strings but not plain, so they are refused and
    // recorded. The number 7, the entry with no id and the bare string "doyle" are dropped without
    // being recorded. The first object for doyle is kept even though its timestamp is unreadable,
    // so its last_active is empty. The later doyle entry is dropped as a duplicate, and todlando
    // is kept.
    const auto registry = parse_agent_registry(
        R"({"version":2,"ids":[{"id":"../etc/passwd"},{"id":7},{"last_active":"2026-05-10T14:00:00Z"},"doyle",)"
        R"({"id":"doyle","last_active":"yesterday"},{"id":"doyle","last_active":"2026-05-10T14:00:00Z"},)"
        R"({"id":"a/b"},{"id":"todlando"}]})");
    ASSERT_TRUE(registry);
    EXPECT_EQ(ids_of(*registry), (std::vector<std::string>{"doyle", "todlando"}));
    EXPECT_EQ(registry->agents[0].last_active, std::nullopt) << "the first doyle entry wins";
    EXPECT_EQ(registry->refused_ids, (std::vector<std::string>{"../etc/passwd", "a/b"}));
}

TEST(AgentRegistry, RefusesDocumentsOfAnotherShape) {
    struct Row {
        const char* text;
        KroErrc error;
    };
    // Empty text and trailing text after the object are not valid JSON. A top-level array is
    // malformed. A missing version, version 1 and the string "2" are all unsupported versions, so
    // "{}" shows that the version is judged before ids. An ids field that is an object instead of
    // an array is malformed.
    const Row rows[] = {
        {"", KroErrc::InvalidJson},
        {R"({"version":2,"ids":[]} trailing)", KroErrc::InvalidJson},
        {"[]", KroErrc::MalformedRegistry},
        {"{}", KroErrc::UnsupportedRegistryVersion},
        {R"({"version":1,"ids":[]})", KroErrc::UnsupportedRegistryVersion},
        {R"({"version":"2","ids":[]})", KroErrc::UnsupportedRegistryVersion},
        {R"({"version":2,"ids":{"id":"doyle"}})", KroErrc::MalformedRegistry},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto registry = parse_agent_registry(row.text);
        ASSERT_FALSE(registry);
        EXPECT_EQ(registry.error().code(), make_error_code(row.error));
    }
}

TEST(AgentRegistry, ARepoWithoutARegistryKnowsNoAgents) {
    // A fresh temporary directory has no registry file; this counts as success with no agents, not
    // as an error.
    kro_test::TempDirectory repo;
    const auto registry = read_agent_registry(repo.path());
    ASSERT_TRUE(registry);
    EXPECT_TRUE(registry->agents.empty());
}

TEST(AgentRegistry, ReadsTheRegistryOfTheRepo) {
    kro_test::TempDirectory repo;
    kro_test::write_file(
        agent_registry_path(repo.path()),
        R"({"version":2,"ids":[{"id":"doyle","last_active":"2026-05-10T14:00:00Z"}],"last_used":"doyle"})");
    const auto registry = read_agent_registry(repo.path());
    ASSERT_TRUE(registry);
    EXPECT_EQ(ids_of(*registry), std::vector<std::string>{"doyle"});
}

TEST(AgentRegistry, ARegistryThatIsADirectoryIsAnError) {
    kro_test::TempDirectory repo;
    // A directory created at the registry path must make the read fail with NotARegularFile
    // instead of being skipped.
    std::filesystem::create_directories(agent_registry_path(repo.path()));
    const auto registry = read_agent_registry(repo.path());
    ASSERT_FALSE(registry);
    EXPECT_EQ(registry.error().code(), make_error_code(KroErrc::NotARegularFile));
}

}  // namespace
}  // namespace kro
