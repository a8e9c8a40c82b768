/*
 * Gives the tool's own error codes a std::error_category, so a KroErrc can travel in a
 * std::error_code beside system errors. make_error_code pairs each enumerator with the one
 * category object, and message turns the stored number back into the text users see.
 */
#include "kro_stand_in/kro_error.h"

#include <string>

namespace kro {

namespace {

class KroCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "kro"; }

    std::string message(int value) const override {
        // A value with no matching enumerator, such as 0, falls out of the switch to "unknown
        // error".
        switch (static_cast<KroErrc>(value)) {
            case KroErrc::NotARegularFile: return "not a regular file";
            case KroErrc::InvalidJson: return "not valid JSON";
            case KroErrc::UnsupportedRegistryVersion: return "unsupported agent registry version (expected 2)";
            case KroErrc::MalformedRegistry: return "malformed agent registry";
            case KroErrc::WrongArguments: return "wrong arguments";
            case KroErrc::InvalidAgentId: return "invalid agent id";
            case KroErrc::NoStateDirectory: return "no state directory";
        }
        return "unknown error";
    }
};

}  // namespace

const std::error_category& kro_category() {
    // A single function-local instance: error codes compare categories by identity, so every
    // KroErrc code must point at this same object.
    static const KroCategory category;
    return category;
}

// Found by argument-dependent lookup; with the header's is_error_code_enum specialisation this
// lets callers write `code == KroErrc::WrongArguments`.
std::error_code make_error_code(KroErrc errc) { return {static_cast<int>(errc), kro_category()}; }

}  // namespace kro
