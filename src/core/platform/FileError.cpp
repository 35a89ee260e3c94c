/*
 * Turns an error number and a path into an exception whose message exists in English and German.
 * fromErrno looks the number up in a fixed table and passes both wordings to the constructor,
 * which puts the path in front.
 */
#include "core/platform/FileError.hpp"

#include <cerrno>
#include <cstring>

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

struct Reason {
    int error;
    const char* english;
    const char* german;
};

// The reasons a user meets; anything else is said by its number in German and by the system's text in English.
constexpr Reason reasons[] = {
    {ENOENT, "no such file or folder", "Datei oder Ordner nicht vorhanden"},
    {EACCES, "permission denied", "Zugriff verweigert"},
    {EPERM, "operation not permitted", "Vorgang nicht erlaubt"},
    {ENOTDIR, "not a folder", "kein Ordner"},
    {EISDIR, "is a folder", "ist ein Ordner"},
    {EEXIST, "already exists", "existiert bereits"},
    {ENOSPC, "no space left on the device", "kein Platz mehr auf dem Gerät"},
    {EROFS, "read-only file system", "schreibgeschütztes Dateisystem"},
    {ELOOP, "too many levels of symbolic links", "zu viele Ebenen symbolischer Links"},
    {ENAMETOOLONG, "file name too long", "Dateiname zu lang"},
    {EIO, "input/output error", "Ein-/Ausgabefehler"},
    {EDQUOT, "disk quota exceeded", "Speicherkontingent überschritten"},
};

} // namespace

FileError::FileError(const fs::path& path, const std::string& english, const std::string& german)
    : LocalizedError("Could not access " + path.string() + ": " + english,
                     "Zugriff auf " + path.string() + " nicht möglich: " + german) {}

// The number is a parameter, so callers must take errno before another call overwrites it. EACCES
// on /tmp/a gives "Could not access /tmp/a: permission denied" and "Zugriff auf /tmp/a nicht
// möglich: Zugriff verweigert".
FileError FileError::fromErrno(const fs::path& path, int error) {
    for (const Reason& reason : reasons)
        if (reason.error == error) return FileError(path, reason.english, reason.german);
    // Reached only by numbers absent from the table.
    return FileError(path, std::strerror(error), "Systemfehler " + std::to_string(error));
}

} // namespace brindlewick
