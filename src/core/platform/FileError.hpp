#pragma once
// The error of a file that could not be read or written, named by its path, in both languages. It stands on
// the ground floor, so that the system calls beside it and every reader and writer above throw the same one.
#include <filesystem>
#include <string>

#include "models/LocalizedError.hpp"

namespace brindlewick {

// A file that could not be read or written; the message names the file and says why, in both languages.
class FileError : public LocalizedError {
  public:
    FileError(const std::filesystem::path& path, const std::string& english, const std::string& german);
    // The reason a failed system call left in errno, in both languages.
    static FileError fromErrno(const std::filesystem::path& path, int error);
};

} // namespace brindlewick
