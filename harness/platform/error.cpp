/*
 * Gives the harness's own error codes their messages and coarse kinds, and turns any error code
 * into text. error_kind sorts a code in a fixed order. It sends system and generic codes to the
 * platform, asks any category derived from KindedErrorCategory, and counts parse-int codes as
 * invalid data. render_error builds structured text such as OsError { code: …, kind: …, message: …
 * }, while render_error_plain and describe_error build sentences for people. Error adds an
 * optional path, which both render_error and describe_error put in front of the code's text.
 */
#include "harness/error.h"

#include <utility>

#include "harness/file_io.h"
#include "harness/text.h"
#include "platform/system.h"

namespace harness {
namespace {

// Derived from KindedErrorCategory so that error_kind finds these kinds through dynamic_cast
// without naming this class.
class HarnessCategory final : public KindedErrorCategory {
public:
    const char* name() const noexcept override { return "harness"; }
    // An int outside HarnessErrc falls past the switch to the unknown text, so message never fails
    // on a stray value.
    std::string message(int value) const override {
        switch (static_cast<HarnessErrc>(value)) {
            case HarnessErrc::ProgramNotFound: return "program not found";
            case HarnessErrc::InvalidUtf8: return "stream did not contain valid UTF-8";
            case HarnessErrc::WriteZero: return "failed to write whole buffer";
            case HarnessErrc::InvalidSetting: return "invalid setting";
            case HarnessErrc::InvalidArgument: return "invalid command-line argument";
            case HarnessErrc::Failed: return "operation failed";
            case HarnessErrc::HardLinked:
                return "the file has other names (hard links), which a rewrite would leave with the old bytes";
        }
        return "unknown harness error";
    }
    // Unknown values fall through to Other, the same kind that WriteZero and Failed map to.
    ErrorKind kind_of(int value) const noexcept override {
        switch (static_cast<HarnessErrc>(value)) {
            case HarnessErrc::ProgramNotFound: return ErrorKind::NotFound;
            case HarnessErrc::InvalidUtf8: return ErrorKind::InvalidData;
            case HarnessErrc::WriteZero: return ErrorKind::Other;
            case HarnessErrc::InvalidSetting: return ErrorKind::InvalidInput;
            case HarnessErrc::InvalidArgument: return ErrorKind::InvalidInput;
            case HarnessErrc::Failed: return ErrorKind::Other;
            case HarnessErrc::HardLinked: return ErrorKind::Unsupported;
        }
        return ErrorKind::Other;
    }
};

// Codes of both standard categories are treated as OS error numbers, and their values go to the
// platform functions unchanged.
bool is_os_error(std::error_code error) {
    return error.category() == std::system_category() || error.category() == std::generic_category();
}

// The names keep the enumerators' spelling, because render_error prints them as they are.
std::string_view parse_kind_name(ParseIntErrc errc) {
    switch (errc) {
        case ParseIntErrc::Empty: return "Empty";
        case ParseIntErrc::InvalidDigit: return "InvalidDigit";
        case ParseIntErrc::PosOverflow: return "PosOverflow";
        case ParseIntErrc::NegOverflow: return "NegOverflow";
    }
    return "Unknown";
}

}  // namespace

std::string_view error_kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::NotFound: return "NotFound";
        case ErrorKind::PermissionDenied: return "PermissionDenied";
        case ErrorKind::AlreadyExists: return "AlreadyExists";
        case ErrorKind::WouldBlock: return "WouldBlock";
        case ErrorKind::BrokenPipe: return "BrokenPipe";
        case ErrorKind::InvalidInput: return "InvalidInput";
        case ErrorKind::InvalidData: return "InvalidData";
        case ErrorKind::TimedOut: return "TimedOut";
        case ErrorKind::Interrupted: return "Interrupted";
        case ErrorKind::Unsupported: return "Unsupported";
        case ErrorKind::UnexpectedEof: return "UnexpectedEof";
        case ErrorKind::OutOfMemory: return "OutOfMemory";
        case ErrorKind::NotADirectory: return "NotADirectory";
        case ErrorKind::IsADirectory: return "IsADirectory";
        case ErrorKind::DirectoryNotEmpty: return "DirectoryNotEmpty";
        case ErrorKind::ReadOnlyFilesystem: return "ReadOnlyFilesystem";
        case ErrorKind::StorageFull: return "StorageFull";
        case ErrorKind::ResourceBusy: return "ResourceBusy";
        case ErrorKind::ArgumentListTooLong: return "ArgumentListTooLong";
        case ErrorKind::Other: return "Other";
    }
    return "Other";
}

// A single function-local object: categories compare by address, so every code made here matches
// harness_category().
const std::error_category& harness_category() {
    static const HarnessCategory category;
    return category;
}

std::error_code make_error_code(HarnessErrc errc) { return {static_cast<int>(errc), harness_category()}; }

// Reads the platform's last error when it is called, so it must come right after the failing call,
// before anything else can change that value.
std::error_code last_os_error() { return os_error(platform::last_os_error_code()); }

// The order matters: OS categories first, then kinded categories, then parse-int codes. Any other
// category, standard or not, gives Other.
ErrorKind error_kind(std::error_code error) {
    if (is_os_error(error)) return platform::os_error_kind(error.value());
    if (const auto* kinded = dynamic_cast<const KindedErrorCategory*>(&error.category())) {
        return kinded->kind_of(error.value());
    }
    if (error.category() == parse_int_category()) return ErrorKind::InvalidData;
    return ErrorKind::Other;
}

// OS errors show their number, kind and platform message, and parse-int errors show only the kind
// name, e.g. ParseIntError { kind: PosOverflow }. Any other code falls back to its kind and its
// category's message.
std::string render_error(std::error_code error) {
    if (is_os_error(error)) {
        return "OsError { code: " + std::to_string(error.value()) +
               ", kind: " + std::string(error_kind_name(error_kind(error))) +
               ", message: " + quoted_text(platform::os_error_message(error.value())) + " }";
    }
    if (error.category() == parse_int_category()) {
        return "ParseIntError { kind: " + std::string(parse_kind_name(static_cast<ParseIntErrc>(error.value()))) + " }";
    }
    return "Error { kind: " + std::string(error_kind_name(error_kind(error))) +
           ", message: " + quoted_text(error.message()) + " }";
}

// OS errors put the number after the platform text, e.g. "<message> (os error 5)". Any other code
// uses its category's message.
std::string render_error_plain(std::error_code error) {
    if (is_os_error(error)) {
        return platform::os_error_message(error.value()) + " (os error " + std::to_string(error.value()) + ")";
    }
    return error.message();
}

Error::Error(std::string message) : Error(make_error_code(HarnessErrc::Failed), std::move(message)) {}

std::string Error::message() const {
    // A message that was set always wins. With neither code nor message the empty text is
    // returned, and only a code with no text is rendered from the code.
    if (!code_ || !message_.empty()) return message_;
    return render_error_plain(code_);
}

std::string render_error(const Error& error) {
    if (error.path().empty()) return render_error(error.code());
    return "PathError { path: " + quoted_text(utf8_of(error.path())) + ", error: " + render_error(error.code()) + " }";
}

std::string describe_error(const Error& error) {
    const std::error_code code = error.code();
    // Unlike render_error_plain, this leaves out the OS number. A path, when present, is quoted in
    // front, as in "dir/file": <reason>.
    std::string reason = is_os_error(code) ? platform::os_error_message(code.value()) : code.message();
    if (error.path().empty()) return reason;
    return quoted_text(utf8_of(error.path())) + ": " + reason;
}

}  // namespace harness
