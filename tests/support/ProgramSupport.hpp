#pragma once
// More helpers of the tests: running other programs of the build (the test driver) and asking an adapter
// what the planner asks it.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.hpp"
#include "core/adapters/PackageManagerAdapter.hpp"

namespace brindlewick::testing {

// As runBinary, for another program of the build.
RunResult runProgram(const fs::path& program, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment, const std::string& stdinText = "");
// Starts the program without waiting for it: standard input and output are the null device. Returns its
// process ID; the caller waits for it.
int startProgram(const fs::path& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment);

// The install arguments of a packfile entry as the planner asks for them, through the adapter interface.
// The entry's name is `name` when given, else the identifier.
std::vector<std::string> installArgumentsOf(const PackageManagerAdapter& adapter, const std::string& identifier,
                                            const std::optional<std::string>& version, bool exactVersion,
                                            const std::optional<std::string>& spec = std::nullopt,
                                            const std::optional<std::string>& name = std::nullopt);

} // namespace brindlewick::testing
