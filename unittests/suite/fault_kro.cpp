// A fault double of the tool under test for the suite's own tests. FAULT_KRO_MODE selects what
// it does; it is started exactly as the suite starts the real tool.
//
//   report      prints its arguments, selected environment variables and working directory,
//               one "key=value" line each (arguments as "arg=<text>")
//   stdin       reads standard input to its end and prints the number of bytes read
//   echo-stdin  copies standard input to standard output as it reads it, to its end
//   flood       writes FAULT_KRO_BYTES bytes (a counting pattern) to standard output and to
//               standard error, alternating in small chunks
//   signal      ends itself abruptly (SIGKILL on POSIX, TerminateProcess on Windows)
//   garbage     writes bytes that are not UTF-8 around "ok" to both streams
//   fds         prints the numbers of its open file descriptors, one per line
//   scripted    prints FAULT_KRO_STDOUT and FAULT_KRO_STDERR (with \n, \r, \t and \xHH
//               escapes) and exits with FAULT_KRO_EXIT (default 0)
//   sleep       prints "pid <its id>" and sleeps FAULT_KRO_SECONDS (default 120) without reading
//               anything; with FAULT_KRO_GRANDCHILD=1 it first starts a helper (below)
//   leave_child starts a helper, prints "pid <its id>" and exits 0 at once
//   segv, abort dies by SIGSEGV / by abort(), after a line on standard output
//   close-stdout  writes a line, closes standard output, then writes to standard error
//   plant-links  fills its home with symbolic links to FAULT_KRO_TARGET (a directory outside
//               the home) and to a file in it, and replaces its settings file with such a link
//   lock-home   takes every permission away from its home and from a directory and a file in it
//   swap-home   replaces its home with a symbolic link to FAULT_KRO_TARGET
//   tty         writes a line to its controlling terminal and prints whether it could open it
//
// A helper is a copy of the double in mode sleep that shares its parent's output streams (and so
// holds the pipes open), started in the parent's process group, or in a session of its own with
// FAULT_KRO_ESCAPE=1 (POSIX). Every sleeping process first creates an empty file named by its id
// in the directory FAULT_KRO_PID_DIR when that is set. With FAULT_KRO_SLEEP_ARG, mode sleep sleeps
// only when one of its arguments is that text; otherwise it waits until FAULT_KRO_PID_DIR holds a
// file (at most 30 s) and exits with 7. With FAULT_KRO_IGNORE_INTERRUPT=1, a sleeping process
// ignores interrupts (SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl-C and Ctrl-Break on Windows), as
// a hung tool may, so that only the suite's clean-up can end it. With FAULT_KRO_CLOSE_OUTPUT=1, a
// sleeping process closes its standard output and error once it has printed its id, and keeps
// only its standard input.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "unittests/suite/fault_kro_platform.h"

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string("<unset>") : std::string(value);
}

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count <= 0) std::exit(3);
        done += static_cast<std::size_t>(count);
    }
}

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

int scripted() {
    const char* out = std::getenv("FAULT_KRO_STDOUT");
    const char* err = std::getenv("FAULT_KRO_STDERR");
    if (out != nullptr) write_all(1, unescape(out));
    if (err != nullptr) write_all(2, unescape(err));
    const char* code = std::getenv("FAULT_KRO_EXIT");
    return code == nullptr ? 0 : std::atoi(code);
}

// Whether `directory` holds an entry, polled until `patience` has passed.
bool entry_appears(const std::string& directory, std::chrono::seconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        std::error_code error;
        if (!std::filesystem::is_empty(directory, error) && !error) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int sleep_mode(const std::vector<std::string>& arguments) {
    if (const char* only = std::getenv("FAULT_KRO_SLEEP_ARG")) {
        if (std::find(arguments.begin(), arguments.end(), only) == arguments.end()) {
            entry_appears(env("FAULT_KRO_PID_DIR"), std::chrono::seconds(30));
            return 7;
        }
    }
    if (env("FAULT_KRO_IGNORE_INTERRUPT") == "1") fault_kro::ignore_interrupts();
    if (env("FAULT_KRO_GRANDCHILD") == "1" && fault_kro::start_helper() < 0) return 6;
    const long id = fault_kro::process_id();
    if (const char* directory = std::getenv("FAULT_KRO_PID_DIR")) {
        std::ofstream(std::string(directory) + "/" + std::to_string(id));
    }
    write_all(1, "pid " + std::to_string(id) + "\n");
    if (env("FAULT_KRO_CLOSE_OUTPUT") == "1") {
        ::close(1);
        ::close(2);
    }
    const char* seconds = std::getenv("FAULT_KRO_SECONDS");
    std::this_thread::sleep_for(std::chrono::seconds(seconds == nullptr ? 120 : std::atoi(seconds)));
    return 0;
}

// The modes that turn against the home directory or the world outside it. Exit 0 when the harm
// was done, so that only the suite's own checks notice.
int hostile_to_home(const std::string& mode) {
    namespace fs = std::filesystem;
    const fs::path home = env("HOME");
    const fs::path target = env("FAULT_KRO_TARGET");
    std::error_code error;
    if (mode == "plant-links") {
        fs::create_directory_symlink(target, home / "outside", error);
        if (!error) fs::create_directories(home / "deep/er", error);
        if (!error) fs::create_directory_symlink(target, home / "deep/er/outside", error);
        if (!error) fs::create_directory_symlink("/", home / "deep/root", error);
        if (!error) fs::remove(home / ".claude/settings.json", error);
        if (!error) fs::create_symlink(target / "canary", home / ".claude/settings.json", error);
        if (!error) fs::create_symlink(target / "canary", home / ".zrk", error);
    } else if (mode == "lock-home") {
        fs::create_directories(home / ".zrk/live", error);
        std::FILE* file = std::fopen((home / ".zrk/live/state").string().c_str(), "w");
        if (file != nullptr) std::fclose(file);
        for (const fs::path& path : {home / ".zrk/live/state", home / ".zrk/live", home / ".zrk",
                                     home / ".claude/settings.json", home / ".claude", home}) {
            if (!error) fs::permissions(path, fs::perms::none, error);
        }
    } else {  // swap-home
        fs::remove_all(home, error);
        if (!error) fs::create_directory_symlink(target, home, error);
    }
    if (error) {
        write_all(2, "fault_kro: " + mode + ": " + error.message() + "\n");
        return 6;
    }
    write_all(1, mode + " done\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fault_kro::prepare_standard_streams();
    std::string mode = env("FAULT_KRO_MODE");
    if (mode == "report") {
        std::string out;
        for (const std::string& argument : fault_kro::arguments(argc, argv)) out += "arg=" + argument + "\n";
        for (const char* name : {"HOME", "USERPROFILE", "ZRK_HOME", "KRO_BINARY", "FAULT_KRO_INHERITED"}) {
            out += std::string(name) + "=" + env(name) + "\n";
        }
        char cwd[4096];
        out += std::string("cwd=") + (::getcwd(cwd, sizeof cwd) ? cwd : "<error>") + "\n";
        write_all(1, out);
        return 0;
    }
    if (mode == "stdin") {
        char buffer[4096];
        long total = 0;
        for (;;) {
            ssize_t count = ::read(0, buffer, sizeof buffer);
            if (count < 0) return 4;
            if (count == 0) break;
            total += count;
        }
        write_all(1, "stdin bytes: " + std::to_string(total) + "\n");
        return 0;
    }
    if (mode == "echo-stdin") {
        std::string buffer(4096, '\0');
        for (;;) {
            const ssize_t count = ::read(0, buffer.data(), buffer.size());
            if (count < 0) return 4;
            if (count == 0) return 0;
            write_all(1, buffer.substr(0, static_cast<std::size_t>(count)));
        }
    }
    if (mode == "flood") {
        long long total = std::atoll(env("FAULT_KRO_BYTES").c_str());
        std::string chunk(4096, '\0');
        for (long long done = 0; done < total;) {
            std::size_t size = static_cast<std::size_t>(std::min<long long>(4096, total - done));
            for (std::size_t i = 0; i < size; ++i) chunk[i] = static_cast<char>((done + i) % 251);
            std::string piece = chunk.substr(0, size);
            write_all(1, piece);
            write_all(2, piece);
            done += static_cast<long long>(size);
        }
        return 0;
    }
    if (mode == "signal") {
        write_all(1, "about to die\n");
        fault_kro::end_abruptly();
    }
    if (mode == "garbage") {
        std::string bytes =
            "\xff"
            "ok\xc3(\xe2\x82";
        write_all(1, bytes);
        write_all(2, bytes);
        return 0;
    }
    if (mode == "fds") {
        const std::string out = fault_kro::open_descriptors();
        if (out.empty()) return 5;
        write_all(1, out);
        return 0;
    }
    if (mode == "scripted") return scripted();
    if (mode == "sleep") return sleep_mode(fault_kro::arguments(argc, argv));
    if (mode == "leave_child") {
        const long helper = fault_kro::start_helper();
        if (helper < 0) return 6;
        write_all(1, "pid " + std::to_string(helper) + "\n");
        return 0;
    }
    if (mode == "segv" || mode == "abort") {
        write_all(1, "about to crash\n");
        if (mode == "abort") std::abort();
        // The default action even where a sanitizer runtime has taken the signal for itself.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
        return 7;
    }
    if (mode == "close-stdout") {
        write_all(1, "ID\n");
        ::close(1);
        write_all(2, "standard output is closed\n");
        return 0;
    }
    if (mode == "plant-links" || mode == "lock-home" || mode == "swap-home") return hostile_to_home(mode);
    if (mode == "tty") {
        write_all(1, fault_kro::write_to_terminal() + "\n");
        return 0;
    }
    write_all(2, "fault_kro: unknown FAULT_KRO_MODE " + mode + "\n");
    return 99;
}
