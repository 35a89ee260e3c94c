// The JDK bundles of the Java folders, read from their Info.plist; the active one is the one JAVA_HOME
// lies in, else the newest.
#include "core/adapters/sources/SDKAdapter.hpp"

#include "core/adapters/sources/sdk/VersionFolders.hpp"
#include "core/inventory/PropertyListFile.hpp"
#include "models/ManagedPackage.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

// Runs in two passes: first the bundles of every directory are collected, then the active one is
// chosen among them. The newest can't be known until the last directory has been read.
std::vector<ManagedPackage> SDKAdapter::jdks(const Roots& roots) {
    std::vector<ManagedPackage> packages;
    for (const auto& directory : roots.jdkDirectories) {
        for (const auto& name : subdirectories(directory)) {
            if (!text::endsWith(name, ".jdk")) continue;
            fs::path bundle = directory / name;
            auto info = PropertyListDictionary::fromFile(bundle / "Contents/Info.plist");
            auto javaVM = info.dictionary("JavaVM");
            // The JavaVM dictionary comes first, then the bundle's general version, then "–". The
            // vendor below falls back in the same way and ends at "JDK".
            std::string version =
                javaVM.string("JVMVersion").value_or(info.string("CFBundleShortVersionString").value_or("–"));
            std::string vendor = javaVM.string("JVMVendor").value_or(info.string("CFBundleName").value_or("JDK"));
            // The false is a placeholder: the last loop writes the active state of every package.
            // The vendor goes into the name, so the same version from two vendors can be told
            // apart.
            ManagedPackage package = entry({version, bundle}, "java", "JDK", false);
            package.name = "java (" + vendor + ")";
            package.description.reset();
            package.metadata["vendor"] = vendor;
            if (auto bundleID = info.string("CFBundleIdentifier")) package.metadata["bundleID"] = *bundleID;
            packages.push_back(std::move(package));
        }
    }
    std::optional<std::size_t> active;
    if (roots.javaHome && !roots.javaHome->empty()) {
        // The first bundle whose identifier begins JAVA_HOME wins and ends the loop. A JAVA_HOME
        // that lies in none of them leaves every JDK inactive; the newest is not taken instead.
        for (std::size_t index = 0; index < packages.size() && !active; ++index)
            if (text::startsWith(*roots.javaHome, packages[index].identifier())) active = index;
    } else {
        // The first package is taken without a comparison, since active is still empty; a later
        // one replaces it when isNewer prefers it. With no packages, active stays empty.
        for (std::size_t index = 0; index < packages.size(); ++index)
            if (!active || VersionOrder::isNewer(packages[index].installedVersion, packages[*active].installedVersion))
                active = index;
    }
    for (std::size_t index = 0; index < packages.size(); ++index) {
        bool isActive = active && *active == index;
        packages[index].metadata["active"] = isActive ? "true" : "false";
        if (isActive) packages[index].description = sdk::defaultVersionText();
    }
    return packages;
}

} // namespace brindlewick
