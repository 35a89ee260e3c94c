// npm's user configuration file, from which the registry's address is read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/registries/NpmRegistry.hpp"

using namespace brindlewick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    NpmRegistry::registryFromConfigFile(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
