#pragma once
// The system's program that installs a package file, `installer -pkg <file> -target /`, run as root. It is
// the context's fixed tool path (never looked up on the search path, so nothing can redirect it); where the
// system has no such program the planned run fails to start and the plan reports that.
#include <filesystem>
#include <string>

#include "core/actions/PlannedCommand.hpp"

namespace brindlewick {

struct Context;

namespace SystemInstaller {
// The planned installer run for a package file: `installer -pkg <file> -target /` as root, filed under the
// manager's bare id.
PlannedCommand command(const Context& context, ManagerKind manager, const std::filesystem::path& file,
                       std::string title);
} // namespace SystemInstaller

} // namespace brindlewick
