// Homebrew's big JSON documents: the installed formulae and casks and a formula's versions.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/adapters/managers/homebrew/HomebrewCaskAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"

using namespace brindlewick;

// Hands the same bytes to three Homebrew readers in turn, each call in its own try. A text that
// one reader refuses with a LocalizedError therefore still reaches the next, while any other
// exception escapes and ends the run as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The unary plus turns each captureless lambda into a plain function pointer, giving the
    // braced list the single element type it needs.
    for (auto read : {+[](std::string_view t) { HomebrewFormulaAdapter::parse(t); },
                      +[](std::string_view t) { HomebrewCaskAdapter::parse(t); },
                      +[](std::string_view t) { HomebrewFormulaAdapter::parseVersions(t); }}) {
        try {
            read(text);
        } catch (const LocalizedError&) {
        }
    }
    return 0;
}
