/*
 * Takes the configuration folder's action lock with flock and keeps the holder's note in the same
 * file. The constructor opens and checks the file, tryLock takes the lock and rewrites the note,
 * and holder reads the note back without needing the lock. They share one descriptor, and locked_
 * records that this object owns the lock.
 */
#include "core/actions/ActionLock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/util/FolderCreation.hpp"
#include "core/util/TextFiles.hpp"
#include "models/BrindlewickJSON.hpp"

namespace brindlewick {

namespace {

// The holder's note is a line of JSON; anything longer was not written by a holder.
constexpr std::size_t noteLimit = 64 * 1024;

} // namespace

ActionLock::ActionLock(const std::filesystem::path& configDirectory) : url_(configDirectory / "action.lock") {
    createFolder(configDirectory, 0700);
    do {
        // O_NOFOLLOW makes a link fail with ELOOP, which gets its own message below. O_CLOEXEC
        // keeps started programs from inheriting the descriptor and, with it, the lock.
        fd_ = FileDescriptor(::open(url_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    } while (!fd_ && errno == EINTR);
    if (!fd_) {
        // Copied at once, because building the error may change errno.
        int error = errno;
        if (error == ELOOP) throw FileError(url_, "is a symbolic link", "ist ein symbolischer Link");
        throw FileError::fromErrno(url_, error);
    }
    struct stat info{};
    if (::fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw FileError(url_, "not a regular file", "keine gewöhnliche Datei");
}

ActionLock::~ActionLock() {
    if (fd_ && locked_) ::flock(fd_.get(), LOCK_UN);
}

bool ActionLock::tryLock(const Holder& self) {
    if (locked_) return true;
    while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        throw FileError::fromErrno(url_, errno);
    }
    locked_ = true;
    // The note is for the message of a second action only: a failure to write it never stops this one.
    json fields = json::object();
    fields["pid"] = self.pid;
    fields["command"] = self.command;
    // Invalid UTF-8 in the command line is replaced; by default dump would throw, with the lock
    // already taken.
    std::string note = fields.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    // Emptied first, so that a shorter note leaves no tail of a longer one.
    if (::ftruncate(fd_.get(), 0) == 0) TextFiles::writeAt(fd_.get(), note, 0);
    return true;
}

std::optional<ActionLock::Holder> ActionLock::holder() const {
    std::string note(noteLimit, '\0');
    std::size_t got = TextFiles::readAt(fd_.get(), note.data(), note.size(), 0);
    // A full buffer of 65536 bytes may hold a cut-off note, so it is refused unparsed.
    if (got == 0 || got == note.size()) return std::nullopt;
    note.resize(got);
    try {
        json document = BrindlewickJSON::parse(note);
        auto pid = document.find("pid");
        auto command = document.find("command");
        if (!document.is_object() || pid == document.end() || !pid->is_number_integer() || command == document.end() ||
            !command->is_string())
            return std::nullopt;
        Holder holder{pid->get<std::int32_t>(), command->get<std::string>()};
        if (holder.pid <= 0 || holder.command.empty()) return std::nullopt;
        return holder;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace brindlewick
