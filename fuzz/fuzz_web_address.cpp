// Web addresses from outside: registry answers, manifests, git remotes. libcurl's reader and our own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/util/WebAddress.hpp"

using namespace brindlewick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    WebAddress::parse(text);
    WebAddress::host(text);
    WebAddress::writtenPath(text);
    WebAddress::hostLabel(text);
    WebAddress::hostOrAddress(text);
    WebAddress::pathPiece(text);
    return 0;
}
