#pragma once
// The system's program that checks installer packages: `pkgutil --check-signature`, which reports a package's
// signature, certificate chain and notarization. It is the context's fixed tool path (never looked up on the
// search path, so nothing can redirect it); where the system has no such program the run fails to start and
// the caller reports that. The planned run of `installer`, which installs a package, is
// core/setup/SystemInstaller.hpp.
#include <filesystem>

#include "core/process/ProcessResult.hpp"

namespace brindlewick {

struct Context;

namespace PackageSignature {
// Runs pkgutil --check-signature on the file (60 s; exit codes 0 and 1 are answers, 1 for an unsigned
// package). Throws the run's ProcessError otherwise.
ProcessResult check(const Context& context, const std::filesystem::path& file);
} // namespace PackageSignature

} // namespace brindlewick
