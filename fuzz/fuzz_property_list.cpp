// Property lists (XML, binary, text forms) as the app, receipt and launch-item readers and the details view
// take them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/inventory/PropertyListFile.hpp"

using namespace brindlewick;

namespace {
void readAll(const PropertyListDictionary& dictionary, int depth) {
    for (const auto& key : dictionary.keys()) {
        dictionary.string(key);
        dictionary.strings(key);
        dictionary.date(key);
        dictionary.boolean(key);
        dictionary.integer(key);
        if (depth < 8) readAll(dictionary.dictionary(key), depth + 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    readAll(PropertyListDictionary::fromBytes(bytes), 0);
    PropertyList::parse(bytes);
    return 0;
}
