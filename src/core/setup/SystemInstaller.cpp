/*
 * Builds the plan entry for installing one package file with the system's installer and hands it
 * back without running anything.
 */
#include "core/setup/SystemInstaller.hpp"

#include "core/Context.hpp"
#include "core/process/CommandArguments.hpp"
#include "models/ManagerKinds.hpp"

namespace brindlewick {

PlannedCommand SystemInstaller::command(const Context& context, ManagerKind manager, const std::filesystem::path& file,
                                        std::string title) {
    // Argument order matters: installer reads the file as the value of -pkg and "/" as the value
    // of -target.
    return PlannedCommand{manager,
                          context.tools.installer,
                          CommandArguments{"-pkg"}.add(Operand::path(file)).add("-target").add("/"),
                          PrivilegeRequirement::root,
                          {ManagerKinds::rawValue(manager)},
                          std::move(title)};
}

} // namespace brindlewick
