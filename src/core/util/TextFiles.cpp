#include "core/util/TextFiles.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "core/util/AtomicFile.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

enum class Outcome { read, missing, notRegular, tooLarge, unreadable, notUTF8 };

struct Reading {
    Outcome outcome = Outcome::read;
    std::string text;
    int error = 0; // errno of an unreadable file
};

// Reads at most `limit` bytes of a regular file; one byte more tells that the file is larger.
Reading readBounded(const std::filesystem::path& path, std::size_t limit) {
    Reading reading;
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        reading.error = errno;
        reading.outcome = errno == ENOENT || errno == ENOTDIR ? Outcome::missing : Outcome::unreadable;
        return reading;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        reading.outcome = Outcome::notRegular;
        return reading;
    }
    char buffer[65536];
    while (true) {
        ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            reading.error = errno;
            reading.outcome = Outcome::unreadable;
            break;
        }
        if (count == 0) break;
        if (reading.text.size() + static_cast<std::size_t>(count) > limit) {
            reading.outcome = Outcome::tooLarge;
            break;
        }
        reading.text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    if (reading.outcome == Outcome::read && !text::isValidUTF8(reading.text))
        reading.outcome = Outcome::notUTF8;
    if (reading.outcome != Outcome::read) reading.text.clear();
    return reading;
}

} // namespace

std::optional<std::string> TextFiles::readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return buffer.str();
}

std::optional<std::string> TextFiles::readUTF8(const std::filesystem::path& path, std::size_t limit) {
    Reading reading = readBounded(path, limit);
    if (reading.outcome != Outcome::read) return std::nullopt;
    return std::move(reading.text);
}

std::optional<std::string> TextFiles::readDocument(const std::filesystem::path& path, std::size_t limit) {
    Reading reading = readBounded(path, limit);
    switch (reading.outcome) {
    case Outcome::read:
        return std::move(reading.text);
    case Outcome::missing:
        return std::nullopt;
    case Outcome::notRegular:
        throw FileError(path, tr("not a regular file", "keine gewöhnliche Datei"));
    case Outcome::tooLarge: {
        std::string bytes = std::to_string(limit);
        throw FileError(path, tr("larger than " + bytes + " bytes", "größer als " + bytes + " Bytes"));
    }
    case Outcome::unreadable:
        throw FileError(path, std::strerror(reading.error));
    case Outcome::notUTF8:
        throw FileError(path, tr("not UTF-8 text", "kein UTF-8-Text"));
    }
    return std::nullopt;
}

} // namespace brindlewick
