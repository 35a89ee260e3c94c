// Version texts from managers and registries, ordered newest first: two versions separated by a NUL byte are
// compared both ways (the order must be strict) and a list of them sorted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "models/VersionOrder.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto pieces = text::split(text, std::string_view("\0", 1));
    if (pieces.empty()) return 0;
    const std::string& a = pieces.front();
    const std::string& b = pieces.size() > 1 ? pieces[1] : a;
    // A version is never newer than itself, and never both newer and older than another.
    if (VersionOrder::isNewer(a, a) || (VersionOrder::isNewer(a, b) && VersionOrder::isNewer(b, a))) std::abort();
    VersionOrder::isPrerelease(a);
    std::vector<VersionList::Version> versions;
    for (const auto& piece : pieces) versions.emplace_back(piece, std::nullopt, false, false, std::nullopt, false);
    VersionOrder::newestFirst(std::move(versions));
    return 0;
}
