// The shell-history reader (zsh's escaped bytes and extended lines, bash's and fish's dates) and the shell
// word and command reader under it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/usage/ShellHistory.hpp"
#include "core/util/ShellWords.hpp"

using namespace brindlewick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ShellHistory history;
    ShellHistory::LineSink record = [&](std::optional<Date> date, std::string_view command) {
        history.add(date, command);
    };
    std::string bytes(text);
    ShellHistory::forEachZsh(bytes, record);
    ShellHistory::forEachBash(text, record);
    ShellHistory::forEachFish(text, record);
    ShellWords::split(text);
    return 0;
}
