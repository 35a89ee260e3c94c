// Advisories from the OSV service, with their ISO 8601 dates.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/audit/OSVRecord.hpp"
#include "models/util/ISODate.hpp"

using namespace brindlewick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    OSV::Record::parse(text);
    if (size < 100) ISODate::parse(std::string(text));
    return 0;
}
