// TOML as pixi's global manifest and mise's configuration are read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/adapters/ecosystems/PixiManifest.hpp"
#include "core/util/DocumentError.hpp"
#include "core/util/TOMLText.hpp"

using namespace brindlewick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // A DocumentError is an accepted refusal; another exception type escapes and counts as a
    // finding. parsePixiManifest reads the text afresh, but only after TOMLText::parse and
    // membersInOrder have both returned.
    try {
        TOMLText::membersInOrder(TOMLText::parse(text, "fuzz.toml"));
        parsePixiManifest(text);
    } catch (const DocumentError&) {
    }
    return 0;
}
