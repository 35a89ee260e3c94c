/*
 * Computes the configuration folder from an environment override or, failing that, the home
 * folder; the Context overload only hands its three fields to the other one.
 */
#include "core/config/ConfigFolder.hpp"

#include "core/Context.hpp"
#include "core/util/HomePaths.hpp"

namespace brindlewick::ConfigFolder {

namespace fs = std::filesystem;

fs::path resolve(const Environment& environment, const fs::path& homeDirectory, const fs::path& workingDirectory) {
    if (auto value = environment.nonEmpty("BRINDLEWICK_CONFIG_DIR")) {
        fs::path folder = expandTilde(*value, homeDirectory);
        // Runs after the tilde expansion; a plain "conf" with the working folder /work becomes
        // /work/conf.
        if (folder.is_relative()) folder = workingDirectory / folder;
        return folder;
    }
    return homeDirectory / "Library" / "Application Support" / "Brindlewick";
}

fs::path resolve(const Context& context) {
    return resolve(context.environment, context.homeDirectory, context.workingDirectory);
}

} // namespace brindlewick::ConfigFolder
