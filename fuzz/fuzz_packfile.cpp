// Packfiles and Brewfiles as `import` and `compare` read them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/actions/Brewfile.hpp"
#include "core/actions/PackfileService.hpp"

using namespace brindlewick;

// libFuzzer hands over bytes without a closing NUL, so the view carries the size and must not
// outlive this call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // A PackfileError is an accepted refusal and the same bytes still go on to Brewfile::parse.
    // That call stands outside the try, so an exception from it ends the fuzzing run as a finding.
    try {
        std::vector<ActionSummary::Skipped> rejected;
        PackfileService::decode(text, rejected);
    } catch (const PackfileError&) {
    }
    Brewfile::Parsed parsed = Brewfile::parse(text);
    Brewfile::packfile(parsed, Date{});
    return 0;
}
