#include "platform/system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

#include "harness/error.h"
#include "unittests/platform/test_environment.h"

namespace harness::platform {
namespace {

using namespace std::chrono_literals;

// Waits for `flag` without a hard time limit that a slow machine could miss; gives up after a
// minute so that a thread that never runs fails the test instead of hanging it.
bool eventually(const std::atomic<bool>& flag) {
    for (int i = 0; i < 60000 && !flag.load(); ++i) std::this_thread::sleep_for(1ms);
    return flag.load();
}

TEST(StartThread, RunsTheBodyOnAThreadOfItsOwnUntilJoined) {
    std::atomic<std::uint64_t> body_thread_id{0};
    std::atomic<bool> done{false};
    auto thread = start_native_thread("platform_test_body", 2 * 1024 * 1024, [&] {
        body_thread_id = current_thread_id();
        std::this_thread::sleep_for(20ms);
        done = true;
    });
    ASSERT_TRUE(thread.has_value()) << thread.error().message();
    EXPECT_TRUE(thread->joinable());
    EXPECT_FALSE(thread->join());
    EXPECT_TRUE(done.load());
    EXPECT_FALSE(thread->joinable());
    EXPECT_NE(body_thread_id.load(), 0u);
    EXPECT_NE(body_thread_id.load(), current_thread_id());
    EXPECT_EQ(current_thread_id(), current_thread_id());
}

TEST(StartThread, JoinTellsThatTheBodyEndedByThrowing) {
    auto thread =
        start_native_thread("platform_test_throws", 1024 * 1024, [] { throw std::runtime_error("late failure"); });
    ASSERT_TRUE(thread.has_value()) << thread.error().message();
    EXPECT_TRUE(thread->join());
}

// Each level keeps 64 KiB on the stack; the compiler cannot fold the recursion away.
std::uint64_t deep_stack(int levels) {
    volatile unsigned char frame[64 * 1024];
    frame[0] = static_cast<unsigned char>(levels);
    frame[sizeof frame - 1] = 1;
    if (levels == 0) return frame[0] + frame[sizeof frame - 1];
    return deep_stack(levels - 1) + frame[0];
}

// 24 MiB of stack: more than any system's default for new threads, so a thread started
// without the requested size would overflow and end the test program.
TEST(StartThread, GivesTheThreadTheRequestedStackSize) {
    std::atomic<std::uint64_t> result{0};
    auto thread = start_native_thread("platform_test_deep", 64 * 1024 * 1024, [&] { result = deep_stack(384); });
    ASSERT_TRUE(thread.has_value()) << thread.error().message();
    thread->join();
    std::uint64_t every_level = 1;
    for (int level = 1; level <= 384; ++level) every_level += static_cast<unsigned char>(level);
    EXPECT_EQ(result.load(), every_level);
}

TEST(NativeThread, DroppedWithoutJoinTheThreadRunsOn) {
    const auto go = std::make_shared<std::atomic<bool>>(false);
    const auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        auto thread = start_native_thread("platform_test_left", 1024 * 1024, [go, finished] {
            while (!go->load()) std::this_thread::sleep_for(1ms);
            *finished = true;
        });
        ASSERT_TRUE(thread.has_value()) << thread.error().message();
    }
    *go = true;
    EXPECT_TRUE(eventually(*finished));
}

struct EnvironmentRow {
    const char* label;
    std::optional<std::string> value;
};

TEST(EnvironmentVariable, ReadsTheValueAsUtf8AndTellsUnsetFromEmpty) {
    const std::string name = "GL_PLATFORM_TEST_VALUE";
    const EnvironmentRow rows[] = {
        {"ascii", "plain"},
        {"non-ascii",
         "gr\xC3\xBC\xC3\x9F"
         "e \xE2\x98\x83 \xF0\x9F\x90\x8D"},
        {"empty", ""},
        {"longer than any first guess", std::string(30000, 'x') + "\xC3\xA9"},
        {"unset", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        testing::set_environment_variable(name, row.value);
        EXPECT_EQ(environment_variable(name), row.value);
    }
    testing::set_environment_variable(name, std::nullopt);
}

// Only a POSIX environment holds bytes that are not UTF-8; Windows keeps it in UTF-16.
TEST(EnvironmentVariable, AValueThatIsNotUtf8IsSetButNotTextAndKeepsItsBytes) {
    if (!testing::posix_system()) GTEST_SKIP() << "a Windows environment is UTF-16";
    const std::string name = "GL_PLATFORM_TEST_BYTES";
    const std::string bytes = "/tmp/g\xff\xc3(";
    testing::set_environment_variable(name, bytes);
    const SettingValue value = environment_variable(name);
    testing::set_environment_variable(name, std::nullopt);
    EXPECT_TRUE(value.is_set());
    EXPECT_TRUE(value.is_not_text());
    EXPECT_FALSE(value);                      // settings that read only text see it as unset
    EXPECT_EQ(value.path().string(), bytes);  // on POSIX, the bytes themselves
    EXPECT_EQ(value.quoted(), "\"/tmp/g\\xff\\xc3(\"");
}

std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class CreateFile : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ =
            std::filesystem::temp_directory_path() / ("gl_platform_test_" + std::to_string(current_process_id()));
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    std::filesystem::path directory_;
};

// Bytes go to the file unchanged (no line-break translation), an existing file is replaced,
// and a UTF-8 name reaches the file system as the same characters.
TEST_F(CreateFile, ReplacesTheFileAndWritesBytesUnchanged) {
    const auto path = directory_ / std::filesystem::path(u8"cr\u00E9\u00E9_\u2603.log");
    std::ofstream(path, std::ios::binary) << "an older and longer content";
    auto file = create_file(path_text(path));
    ASSERT_TRUE(file.has_value()) << file.error().message();
    const std::string bytes = "ok a\nfailed b\r\n\x1A\xFF";
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), *file), bytes.size());
    EXPECT_EQ(std::fclose(*file), 0);
    EXPECT_EQ(read_bytes(path), bytes);
}

TEST_F(CreateFile, AMissingDirectoryIsNotFound) {
    auto file = create_file(path_text(directory_ / "missing" / "log.txt"));
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(error_kind(file.error().code()), ErrorKind::NotFound) << file.error().message();
    EXPECT_FALSE(std::filesystem::exists(directory_ / "missing"));
}

TEST(CaptureBacktrace, ListsTheFramesOfTheCallingThread) {
    const std::string text = capture_backtrace();
    ASSERT_TRUE(text.starts_with("stack backtrace:\n")) << text;
    EXPECT_TRUE(text.ends_with("\n"));
    EXPECT_NE(text.find("\n  0: "), std::string::npos) << text;
    EXPECT_NE(text.find("\n  1: "), std::string::npos) << text;
}

}  // namespace
}  // namespace harness::platform
