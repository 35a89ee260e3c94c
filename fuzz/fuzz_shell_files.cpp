// Shell start-up files and the login shell's PATH: which lines of a start-up file name a folder of the PATH
// (for `conflicts`), which lines are simple statements that may be commented out (for removals), and the PATH
// a login shell printed after the marker. The first byte picks the reader (FuzzInput.hpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.hpp"
#include "core/conflicts/ConflictService.hpp"
#include "core/conflicts/LoginShellPath.hpp"
#include "models/util/Text.hpp"
#include "core/util/ShellStatements.hpp"

using namespace brindlewick;
using fuzzing::FamilyInput;

namespace {
const std::string home = "/Users/someone";

// The input's first part as ~/.zshrc, its second as /etc/paths.d/input; the folders asked about are the
// second part's lines and the usual ones.
std::vector<ShellFile> files(const FamilyInput& in) {
    return {ShellFile{".zshrc", in.first}, ShellFile{"input", in.second}};
}

const fuzzing::Readers readers = {
    // 0: the PATH entries with the lines that define each of them. At most 16 entries of the input's PATH, as
    // a real one holds: each entry's expressions are compiled afresh, and thousands of them would leave the
    // fuzzer no time for the files' lines.
    [](const FamilyInput& in) {
        std::vector<std::string> path = text::split(in.second, ":");
        if (path.size() > 16) path.resize(16);
        path.push_back("/opt/homebrew/bin");
        path.push_back(home + "/.local/bin");
        ConflictService::pathEntries(path, files(in), home);
    },
    // 1: the simple statements of a start-up file.
    [](const FamilyInput& in) { ShellStatements::simpleLines(in.text); },
    // 2: what a login shell printed.
    [](const FamilyInput& in) { LoginShellPath::parse(in.text); },
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::readFamily(readers, data, size);
}
