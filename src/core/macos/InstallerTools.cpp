/*
 * Runs pkgutil once on a package and hands back the whole result, so the caller has to read the
 * exit code to tell an unsigned package from a signed one.
 */
#include "core/macos/InstallerTools.hpp"

#include "core/Context.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"

namespace brindlewick {

ProcessResult PackageSignature::check(const Context& context, const std::filesystem::path& file) {
    ProcessRunner runner(ExecutableLocator::fromContext(context), ProcessRunner::Duration(120));
    return runner.run(context.tools.pkgutil, CommandArguments{"--check-signature"}.add(Operand::path(file)),
                      ProcessRunner::Duration(60), {0, 1});
}

} // namespace brindlewick
