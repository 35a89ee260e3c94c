#pragma once
// Perl distributions installed with cpanm into a local::lib folder, read from the install records cpanm
// leaves there (no program runs for the list); newest versions and search from the MetaCPAN API.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class CpanAdapter : public PackageManagerAdapter {
  public:
    CpanAdapter();

    // Endpoint name of the MetaCPAN API in Context::endpoints; without one nothing is asked.
    static constexpr const char* apiEndpoint = "metacpan";
    // The MetaCPAN web site used for homepages.
    static constexpr const char* webSite = "https://metacpan.org";

    // The first entry of PERL_LOCAL_LIB_ROOT, else <HOME>/perl5.
    static std::filesystem::path localLib(const std::map<std::string, std::string>& environment);
    // "-l" and the package's local library (its localLib metadata), else the default one of the tool's own
    // environment. Throws LocalizedError when that folder is no absolute path.
    static CommandArguments lib(const ManagedPackage* package);
    // The module or distribution name as an operand: a Perl name ("Foo::Bar", "Foo-Bar") only, so neither an
    // option, an address nor a path reaches cpanm. Throws LocalizedError for anything else.
    static Operand moduleOperand(const std::string& module);
    // The distributions below a local library root, one per name (the newest wins), by lower-cased name.
    static std::vector<ManagedPackage> packages(const std::filesystem::path& root);
    // One distribution folder of a .meta folder; nothing without a name or a version.
    static std::optional<ManagedPackage> package(const std::filesystem::path& folder,
                                                 const std::filesystem::path& root);
    // "Foo-Bar-1.23" → ("Foo-Bar", "1.23"); no version when the name does not end in one.
    static std::pair<std::string, std::optional<std::string>> splitDirectoryName(const std::string& name);
    // (version without a leading "v", abstract) of a release document.
    static std::optional<std::pair<std::string, std::optional<std::string>>> parseRelease(std::string_view body);
    static std::vector<SearchResult> parseSearch(std::string_view body);
    // The newest release of a distribution; nothing for a 404. Throws HTTPError for a failed request and
    // AnswerError for an answer that is no release with a version.
    static std::optional<std::string> latestVersion(const std::string& distribution, const ManagerContext& context);

    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    bool supportsSearch() const override { return true; }
    bool supportsExactVersion() const override { return true; }
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    // The query goes to the MetaCPAN API, never into an argument list.
    bool searchTakesDashQuery() const override { return true; }
};

} // namespace brindlewick
