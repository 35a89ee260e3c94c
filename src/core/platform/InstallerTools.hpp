#pragma once
// The system's two programs for installer packages: `pkgutil --check-signature`, which reports a package's
// signature, certificate chain and notarization, and `installer -pkg <file> -target /`, which installs it
// with administrator rights. Both are the context's fixed tool paths (never looked up on the search path, so
// nothing can redirect them); where the system has no such program the run fails to start and the caller
// reports that.
#include <filesystem>
#include <string>

#include "core/actions/PlannedCommand.hpp"
#include "core/process/ProcessResult.hpp"

namespace brindlewick {

struct Context;

namespace PackageSignature {
// Runs pkgutil --check-signature on the file (60 s; exit codes 0 and 1 are answers, 1 for an unsigned
// package). Throws the run's ProcessError otherwise.
ProcessResult check(const Context& context, const std::filesystem::path& file);
} // namespace PackageSignature

namespace SystemInstaller {
// The planned installer run for a package file: `installer -pkg <file> -target /` as root, filed under the
// manager's bare id.
PlannedCommand command(const Context& context, ManagerKind manager, const std::filesystem::path& file,
                       std::string title);
} // namespace SystemInstaller

} // namespace brindlewick
