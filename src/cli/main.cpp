#include <string>
#include <vector>

#include "cli/Entry.hpp"
#include "core/Context.hpp"
#include "core/platform/StopSignals.hpp"

int main(int argc, char** argv) {
    brindlewick::Context context = brindlewick::Context::fromProcess();
    if (argc > 0 && argv[0]) context.invokedAs = argv[0];
    // Ctrl-C, SIGTERM, SIGHUP and a closed output stop the run through its stop request.
    brindlewick::platform::installStopSignals(context.stop);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return brindlewick::runBrindlewick(context, arguments);
}
