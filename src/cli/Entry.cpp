#include "cli/Entry.hpp"

#include <ostream>

#include "core/Context.hpp"
#include "models/BrindlewickInfo.hpp"

namespace brindlewick {

int runBrindlewick(Context& context, const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        if (argument == "--version") {
            context.output() << BrindlewickInfo::version << "\n";
            return 0;
        }
    }
    context.errors() << "Error: no command is available yet\n";
    return 64;
}

} // namespace brindlewick
