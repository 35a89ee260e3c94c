/*
 * Reads whole files and file tails into memory within a byte count the caller sets, and reads or
 * writes at an offset of an open descriptor. readFile() throws a FileError for whatever stops it;
 * readBytes() and readUTF8() turn that into an empty optional, while readDocument() lets it
 * through and returns nothing only for an absent path. readTail() opens its file itself and
 * reports failure as an empty optional. Calls interrupted by a signal are repeated in all the read
 * and write loops.
 */
#include "core/util/TextFiles.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/util/FileDescriptor.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// "64 MB" for whole megabytes, else "5 bytes" / "5 Bytes".
std::string sizeText(std::size_t bytes, bool german) {
    // 3 << 20 gives "3 MB" and 1500000 gives "1500000 bytes"; 0 is divisible too, but the lower
    // bound keeps it at "0 bytes".
    constexpr std::size_t megabyte = std::size_t{1} << 20;
    if (bytes >= megabyte && bytes % megabyte == 0) return std::to_string(bytes / megabyte) + " MB";
    return std::to_string(bytes) + (german ? " Bytes" : " bytes");
}

} // namespace

// A count below `size` means the end of the file or an error, and the caller cannot tell which
// from the count. The descriptor's own position does not move.
std::size_t TextFiles::readAt(int fd, char* into, std::size_t size, std::int64_t offset) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd, into + got, size - got, static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// On an error the count is short, and the bytes counted so far have already been written.
std::size_t TextFiles::writeAt(int fd, std::string_view data, std::int64_t offset) {
    std::size_t written = 0;
    while (written < data.size()) {
        ssize_t n = ::pwrite(fd, data.data() + written, data.size() - written,
                             static_cast<off_t>(offset + static_cast<std::int64_t>(written)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    return written;
}

std::string readFile(const fs::path& path, std::size_t limit) {
    // Without blocking: opening a FIFO for reading would otherwise wait for a writer.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) throw FileError::fromErrno(path, errno);
    struct stat info{};
    // Asked of the open descriptor rather than the path, so the file checked is the one read, even
    // if the path is replaced meanwhile.
    if (::fstat(file.get(), &info) != 0) throw FileError::fromErrno(path, errno);
    if (S_ISDIR(info.st_mode)) throw FileError::fromErrno(path, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw FileError(path, "not a regular file (a pipe, device or socket)",
                        "keine gewöhnliche Datei (eine Pipe, ein Gerät oder ein Socket)");
    auto tooLarge = [&] {
        return FileError(path, "larger than " + sizeText(limit, false), "größer als " + sizeText(limit, true));
    };
    // Refused before any room is made for the content; a file of exactly `limit` bytes passes.
    if (static_cast<std::uintmax_t>(info.st_size) > limit) throw tooLarge();
    std::string content;
    content.resize(static_cast<std::size_t>(info.st_size));
    std::size_t used = 0;
    // The file may grow while it is read: read on until its end, but never past the limit. Once the size it
    // had is read, the end is looked for in a small buffer: room made for more would hold the whole file a
    // second time, for a read that mostly finds nothing.
    char more[4096];
    for (;;) {
        // True at once for a file that reports size 0, as those in /proc do, so its content
        // arrives through the small buffer.
        bool full = used == content.size();
        ssize_t n = full ? ::read(file.get(), more, sizeof more)
                         : ::read(file.get(), content.data() + used, content.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError::fromErrno(path, errno);
        }
        if (n == 0) break;
        // With a limit of 10, a file that grew from 10 to 12 bytes fills `content` first; the next
        // read brings 2, and 12 > 10 throws.
        if (used + static_cast<std::size_t>(n) > limit) throw tooLarge();
        if (full) content.append(more, static_cast<std::size_t>(n));
        used += static_cast<std::size_t>(n);
    }
    // If the file shrank after its size was taken, this cuts off the zero bytes that were never
    // overwritten.
    content.resize(used);
    return content;
}

std::optional<std::string> TextFiles::readBytes(const fs::path& path, std::size_t limit) {
    try {
        return readFile(path, limit);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

std::optional<std::string> TextFiles::readUTF8(const fs::path& path, std::size_t limit) {
    auto text = readBytes(path, limit);
    if (!text || !text::isValidUTF8(*text)) return std::nullopt;
    return text;
}

std::optional<std::string> TextFiles::readDocument(const fs::path& path, std::size_t limit) {
    std::error_code error;
    // When the existence check itself fails, for instance on a directory that may not be searched,
    // readFile() goes on to throw the reason instead of the file passing for absent.
    if (!fs::exists(path, error) && !error) return std::nullopt;
    std::string text = readFile(path, limit);
    if (!text::isValidUTF8(text)) throw FileError(path, "not UTF-8 text", "kein UTF-8-Text");
    return text;
}

std::optional<TextFiles::Tail> TextFiles::readTail(const fs::path& path, std::size_t count) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return std::nullopt;
    struct stat info{};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    Tail tail;
    auto size = static_cast<std::uint64_t>(info.st_size > 0 ? info.st_size : 0);
    // Of 1000 bytes with a `count` of 300 the tail starts at 700; a file of 200 is read from 0.
    tail.start = size > count ? size - count : 0;
    // A failed seek reads from the beginning, still no more than `count` bytes.
    if (::lseek(file.get(), static_cast<off_t>(tail.start), SEEK_SET) < 0) tail.start = 0;
    tail.bytes.resize(count);
    std::size_t used = 0;
    // Bounded by `count`, not by the file's end: what is appended meanwhile beyond `count` bytes
    // from the start is left out.
    while (used < count) {
        ssize_t n = ::read(file.get(), tail.bytes.data() + used, count - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    tail.bytes.resize(used);
    return tail;
}

} // namespace brindlewick
