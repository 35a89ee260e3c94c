#include <string>
#include <vector>

#include "cli/Entry.hpp"
#include "core/Context.hpp"

int main(int argc, char** argv) {
    brindlewick::Context context = brindlewick::Context::fromProcess();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return brindlewick::runBrindlewick(context, arguments);
}
