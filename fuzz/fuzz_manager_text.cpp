// Text that managers print and the tool reads line by line: Docker's image list with its dates, key–value
// reports, the Command Line Tools' receipt.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/adapters/sources/DockerAdapter.hpp"
#include "core/adapters/sources/SDKAdapter.hpp"
#include "core/details/KeyValueParser.hpp"
#include "models/LocalizedError.hpp"

using namespace brindlewick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        DockerAdapter::parse(text);
    } catch (const LocalizedError&) {
    }
    KeyValueParser::parse(text);
    SDKAdapter::commandLineTools(std::string(text), std::nullopt);
    return 0;
}
