#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Entry.hpp"
#include "core/Context.hpp"
#include "core/platform/Memory.hpp"
#include "models/BrindlewickInfo.hpp"

namespace {

// `--version` alone is asked by scripts and by the app at every start. Its answer needs nothing but the C
// library's standard output. Anything else goes through the full parser.
bool isVersionAlone(int argc, char** argv) { return argc == 2 && argv && std::strcmp(argv[1], "--version") == 0; }

int printVersion() {
    std::fputs(brindlewick::BrindlewickInfo::version, stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

#if defined(__GLIBC__) || defined(__APPLE__)
// Both C libraries pass the program's arguments to initializers. This one runs before every initializer of
// default priority: the C++ runtime's standard streams and locale, the command-line library's validators,
// the tool's own tables, and the heap they allocate. For `--version` alone none of those is built: the
// process answers and ends here (nothing registered to run at exit exists yet).
__attribute__((constructor(101))) void answerVersionBeforeInitializers(int argc, char** argv, char**) {
    if (isVersionAlone(argc, argv)) std::_Exit(printVersion());
}
#endif

} // namespace

int main(int argc, char** argv) {
    // Where no initializer answered it: before the command tree, the context and the journal are built.
    if (isVersionAlone(argc, argv)) return printVersion();
    brindlewick::platform::prepareHeap();
    brindlewick::Context context = brindlewick::Context::fromProcess();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return brindlewick::runBrindlewick(context, arguments);
}
