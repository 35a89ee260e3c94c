#pragma once
#include <string>
#include <vector>

namespace brindlewick {
struct Context;
// The program: takes the arguments without the program name and returns the process exit code.
int runBrindlewick(Context& context, const std::vector<std::string>& arguments);
} // namespace brindlewick
