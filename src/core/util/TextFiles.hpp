#pragma once
// Reading the small text files that adapters take straight from disk (manifests, receipts, git files).
// Parsers are handed the text read here and never open paths themselves, so every read is of a regular
// file and bounded in size.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace brindlewick::TextFiles {

// The most read of one file by readUTF8 and readDocument: manifests and receipts are a few kilobytes, and
// a larger file is refused rather than read.
inline constexpr std::size_t maximumBytes = 8 * 1024 * 1024;

// The whole content of a file as it stands, or nothing when it cannot be opened or read.
std::optional<std::string> readBytes(const std::filesystem::path& path);

// The whole content of a regular file (symbolic links followed) of at most `limit` bytes when it can be read
// and is valid UTF-8; nothing otherwise (missing, a folder, larger, unreadable, other bytes).
std::optional<std::string> readUTF8(const std::filesystem::path& path, std::size_t limit = maximumBytes);

// A document a manager keeps on disk, for a parser: the whole content of a regular file (symbolic links
// followed) of at most `limit` bytes of UTF-8. Nothing when nothing is at the path (missing, or a link to
// nothing). Anything else there is refused with a FileError that says why: not a regular file, larger than
// `limit`, unreadable, not UTF-8. Opening never blocks on a named pipe.
std::optional<std::string> readDocument(const std::filesystem::path& path, std::size_t limit = maximumBytes);

} // namespace brindlewick::TextFiles
