#pragma once
// The Docker images stored on the Mac, listed as an install source and removed with `docker rmi`. Images
// are not updated, searched or versioned through the tool: each one carries a hint to pull a newer image.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class DockerAdapter : public PackageManagerAdapter {
  public:
    DockerAdapter();

    // The images of `docker images --format {{json .}}`, one JSON object a line, sorted by identifier
    // (byte order). Lines that are no object or have no string "ID" are skipped; never fails.
    static std::vector<ManagedPackage> parse(std::string_view images);
    // The first 25 characters read as "yyyy-MM-dd HH:mm:ss ±hhmm"; nothing for another form.
    static std::optional<Date> createdDate(std::string_view text);

    // Throws ManagerNotRunningError (an invalidOutput ProcessError) with "Docker is not running …" when the
    // daemon cannot be reached, else the listing's own error.
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    // rmi [--force] <identifier>.
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    // An identifier that could act as an option is refused.
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    // "container <name>" for every container, running or not, made from the image. Throws the listing's
    // error.
    std::vector<std::string> dependents(const ManagedPackage& package, const ManagerContext& context) const override;
    std::optional<CommandArguments> switchVersionArguments(const ManagedPackage& package,
                                                           const std::string& version) const override;
};

} // namespace brindlewick
