// The XML of a .NET tool's package: its .nuspec and its DotnetToolSettings.xml.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/adapters/ecosystems/DotnetToolAdapter.hpp"

using namespace brindlewick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    DotnetToolAdapter::parseNuspec(text);
    DotnetToolAdapter::parseCommands(text);
    return 0;
}
