#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Entry.hpp"
#include "core/Context.hpp"
#include "core/platform/Memory.hpp"
#include "models/BrindlewickInfo.hpp"

int main(int argc, char** argv) {
    // `--version` alone is asked by scripts and by the app at every start: answer it before the command
    // tree, the context and the journal are built. Anything else goes through the full parser.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(brindlewick::BrindlewickInfo::version, stdout);
        std::fputc('\n', stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    brindlewick::platform::prepareHeap();
    brindlewick::Context context = brindlewick::Context::fromProcess();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return brindlewick::runBrindlewick(context, arguments);
}
