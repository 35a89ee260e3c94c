#pragma once
// Reading the small text files that adapters take straight from disk (manifests, receipts, git files).
#include <filesystem>
#include <optional>
#include <string>

namespace brindlewick::TextFiles {

// The whole content of a file as it stands, or nothing when it cannot be opened or read.
std::optional<std::string> readBytes(const std::filesystem::path& path);

// The whole content of a regular file (symbolic links followed) when it can be read and is valid UTF-8;
// nothing otherwise (missing, a folder, unreadable, other bytes).
std::optional<std::string> readUTF8(const std::filesystem::path& path);

} // namespace brindlewick::TextFiles
