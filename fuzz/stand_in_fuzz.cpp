// libFuzzer target for the stand-in tool: its command line together with the state files it reads,
// the repo's agent registry and a live session's record. Input layout, split at NUL bytes: the
// registry document, the session record, the session's agent id, then the arguments after
// `live`. Files are written into a private directory made once per process; the session's
// process counts as running when its pid is odd. The tool must answer with a known exit status
// and never throw.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "kro_stand_in/live_commands.h"

namespace {

namespace fs = std::filesystem;

void require(bool condition) {
    if (!condition) std::abort();
}

// Made on first use, removed when the fuzzer ends normally.
class Scratch {
public:
    Scratch() : root_(fs::temp_directory_path() / ("stand_in_fuzz." + std::to_string(::getpid()))) {
        fs::create_directories(root_);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& path() const { return root_; }

private:
    fs::path root_;
};

const fs::path& scratch() {
    static const Scratch root;
    return root.path();
}

// A directory name that stays inside the session tree: lower-case letters, digits and '-'.
bool plain_id(std::string_view id) {
    if (id.empty() || id.size() > 32) return false;
    for (char c : id) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

void write_file(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    for (std::size_t start = 0; start <= input.size();) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        pieces.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    while (pieces.size() < 3) pieces.emplace_back();

    const fs::path repo = scratch() / "repo";
    const fs::path state = scratch() / "state";
    fs::remove_all(repo);
    fs::remove_all(state);
    fs::create_directories(repo / ".claude");
    write_file(repo / ".claude/LIVE_AGENT_IDS.json", pieces[0]);
    const std::string id = plain_id(pieces[2]) ? pieces[2] : "doyle";
    fs::create_directories(state / "kroery" / id);
    write_file(state / "kroery" / id / "info.json", pieces[1]);
    write_file(state / "kroery" / id / "ready", "");

    std::vector<std::string> arguments = {"live"};
    arguments.insert(arguments.end(), pieces.begin() + 3, pieces.end());
    const kro::ToolEnvironment environment{
        .state_directory = state,
        .working_directory = repo,
        .now = [] { return kro::UtcSeconds(std::chrono::seconds(1'780'000'000)); },
        .is_running = [](std::int64_t pid) { return pid % 2 == 1; },
        .sleep_for = [](std::chrono::seconds) {},
    };
    std::ostringstream out;
    std::ostringstream err;
    const int status = kro::run_kro(arguments, environment, out, err);
    require(status == kro::exit_success || status == kro::exit_failure || status == kro::exit_usage);
    return 0;
}
