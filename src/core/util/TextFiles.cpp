#include "core/util/TextFiles.hpp"

#include <fstream>
#include <sstream>

#include "models/util/Text.hpp"

namespace brindlewick {

std::optional<std::string> TextFiles::readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return buffer.str();
}

std::optional<std::string> TextFiles::readUTF8(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    auto text = readBytes(path);
    if (!text || !text::isValidUTF8(*text)) return std::nullopt;
    return text;
}

} // namespace brindlewick
