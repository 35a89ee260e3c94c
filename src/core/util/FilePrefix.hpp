#pragma once
// The first bytes of a file, for recognising scripts by their start without reading whole programs.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace brindlewick::FilePrefix {

// At most `limit` bytes, read once. Nothing when the file cannot be opened or read, or gives no data (a
// folder, an empty file). Opening never blocks on a named pipe.
std::optional<std::string> read(const std::filesystem::path& path, std::size_t limit);

} // namespace brindlewick::FilePrefix
