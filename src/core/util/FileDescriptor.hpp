#pragma once
// The owner of an open file descriptor: the one place where a descriptor the tool opened is closed. The
// descriptor is closed when its owner goes, unless it was released or moved to another owner first.
#include <unistd.h>

#include <utility>

namespace brindlewick {

class FileDescriptor {
  public:
    FileDescriptor() = default;
    // Takes over `fd`; a negative descriptor (a failed open) is none.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = other.release();
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }

    // The descriptor, or -1 when there is none.
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Gives the descriptor up without closing it; the owner holds none afterwards.
    int release() { return std::exchange(fd_, -1); }

    // Closes the descriptor now; the owner holds none afterwards, whatever the outcome. False only when the
    // close itself failed (errno says why): for a written file that is a write that may not have landed.
    // True when there was nothing to close.
    bool close() {
        if (fd_ < 0) return true;
        return ::close(release()) == 0;
    }

  private:
    int fd_ = -1;
};

} // namespace brindlewick
