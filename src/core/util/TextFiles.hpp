#pragma once
// The one way to read a file from a path: the files the tool did not write itself (manifests, receipts,
// packfiles, shell files, metadata of the managers) and its own state files. Only a regular file is read
// (symbolic links followed): a FIFO, device, socket or folder at the path is that file's error, and the file
// is opened without blocking, so a FIFO can never hang the tool. Every read has a ceiling fitting the kind of
// file; a file larger than that is that file's error, never read in part or taken as empty.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/FileError.hpp"

namespace brindlewick {

namespace FileLimit {
// A packfile, a Brewfile, a backed-up shell file, an event log of the history.
inline constexpr std::size_t document = std::size_t{64} << 20;
// The tool's own state files (pins, previous versions, library, journal, history entries).
inline constexpr std::size_t state = std::size_t{16} << 20;
// A manager's metadata file (package.json, conda-meta records, receipts, manifests, licences).
inline constexpr std::size_t metadata = std::size_t{4} << 20;
} // namespace FileLimit

// The whole content of the regular file at `path`, at most `limit` bytes. Throws FileError naming the file
// when it is missing, not a regular file, larger than the limit or cannot be read.
std::string readFile(const std::filesystem::path& path, std::size_t limit = FileLimit::metadata);

namespace TextFiles {

// Up to `size` bytes of the open file at `offset`, read again after an interruption; fewer only at the end of
// the file or on an error. Returns how many were read.
std::size_t readAt(int fd, char* into, std::size_t size, std::int64_t offset);
// All of `data` into the open file at `offset`, written again after an interruption or a short write; fewer
// only on an error. Returns how many were written.
std::size_t writeAt(int fd, std::string_view data, std::int64_t offset);

// As readFile, but nothing instead of an error: for files whose absence or damage a reader shows as missing.
std::optional<std::string> readBytes(const std::filesystem::path& path, std::size_t limit = FileLimit::metadata);

// As readBytes, and nothing for bytes that are not valid UTF-8.
std::optional<std::string> readUTF8(const std::filesystem::path& path, std::size_t limit = FileLimit::metadata);

// A document a manager keeps on disk, for a parser (parsers never open paths themselves): nothing when
// nothing is at the path (missing, or a link to nothing); otherwise its UTF-8 text, or a FileError that says
// why not (not a regular file, larger than `limit`, unreadable, not UTF-8).
std::optional<std::string> readDocument(const std::filesystem::path& path, std::size_t limit = FileLimit::metadata);

// The end of a file that grows without bound (a log): at most the last `count` bytes of the regular file at
// `path`, and the offset in the file at which they begin (0 when the file is not longer than `count`).
// Nothing when nothing readable is there, or it is no regular file (a FIFO is never waited on).
struct Tail {
    std::string bytes;
    std::uint64_t start = 0;
};
std::optional<Tail> readTail(const std::filesystem::path& path, std::size_t count);

} // namespace TextFiles

} // namespace brindlewick
