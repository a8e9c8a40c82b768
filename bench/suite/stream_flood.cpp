// A tool that floods both output streams at the same time: `stream_flood <mebibytes>` writes that
// many mebibytes to standard output and as many to standard error, from two threads, in 64 KiB
// writes of a repeating 0..255 byte pattern. Exits 0 when both were written whole. Started as the
// tool under test, with arguments of its own, it reads the size from STREAM_FLOOD_MEBIBYTES.
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr std::size_t chunk_size = 64 * 1024;

bool flood(std::FILE* stream, std::size_t bytes) {
    static const std::array<unsigned char, chunk_size> chunk = [] {
        std::array<unsigned char, chunk_size> pattern{};
        for (std::size_t i = 0; i < chunk_size; ++i) pattern[i] = static_cast<unsigned char>(i);
        return pattern;
    }();
    std::setvbuf(stream, nullptr, _IONBF, 0);
    for (std::size_t written = 0; written < bytes; written += chunk_size) {
        if (std::fwrite(chunk.data(), 1, chunk_size, stream) != chunk_size) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mebibytes = 0;
    const char* from_environment = std::getenv("STREAM_FLOOD_MEBIBYTES");
    const char* text = from_environment != nullptr ? from_environment : argc == 2 ? argv[1] : "";
    const char* end = text + std::strlen(text);
    if (std::from_chars(text, end, mebibytes).ptr != end || end == text) {
        std::fputs("usage: stream_flood <mebibytes>\n", stderr);
        return 2;
    }
    const std::size_t bytes = mebibytes * 1024 * 1024;
    bool out_ok = false;
    bool err_ok = false;
    {
        std::jthread out([&] { out_ok = flood(stdout, bytes); });
        std::jthread err([&] { err_ok = flood(stderr, bytes); });
    }
    return out_ok && err_ok ? 0 : 1;
}
