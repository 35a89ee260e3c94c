// YAML as krew's receipts and index and Helm's plugin.yaml are read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/util/DocumentError.hpp"
#include "core/util/YAMLText.hpp"

using namespace brindlewick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        YAML::Node document = YAMLText::parse(text, "fuzz.yaml");
        // Both lookups run on whatever document was parsed, even a list or a bare scalar without
        // these keys. Only a DocumentError is accepted from them; another exception type is a
        // finding.
        YAMLText::scalar(document, {"spec", "version"});
        YAMLText::scalar(document, {"name"});
    } catch (const DocumentError&) {
    }
    return 0;
}
