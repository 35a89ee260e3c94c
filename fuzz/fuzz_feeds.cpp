// Update feeds from the network: Sparkle appcasts for the newest release and their release notes and dates.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/inventory/SparkleChecker.hpp"
#include "core/releases/AppcastNotes.hpp"

using namespace brindlewick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    SparkleChecker::parse(text);
    AppcastNotes::parse(text);
    if (size < 200) AppcastNotes::rfc822(std::string(text));
    return 0;
}
