// The version catalog of a Homebrew formula, from `brew info --json=v2 --formula`. Casks have none.
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"

#include "core/adapters/ManagerArguments.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/process/ProcessResult.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

// Asks brew about this one formula and accepts only exit code 0. The identifier goes through
// Operand::name before it becomes an argument, and the output is handed to parseVersions
// unchanged.
VersionCatalog HomebrewFormulaAdapter::versions(const std::string& identifier, const ManagedPackage*,
                                                const ManagerContext& context) const {
    return parseVersions(
        context.run({"info", "--json=v2", "--formula", Operand::name(identifier)}, {0}, {}).stdoutString());
}

// Reads only the first formula of the document. A missing "formulae" or one that is not an array
// throws, while an empty array returns an empty catalog without a latest version or a note.
VersionCatalog HomebrewFormulaAdapter::parseVersions(std::string_view data) {
    return ParseSupport::decode(data, "brew info --json=v2", [](const json& document) {
        using ParseSupport::optional;
        using ParseSupport::required;
        const json* formulae = ParseSupport::field(document, "formulae");
        if (!formulae) throw DecodingError::missingKey("formulae");
        if (!formulae->is_array()) throw DecodingError::wrongType("formulae");
        VersionCatalog catalog;
        if (formulae->empty()) return catalog;
        const json& formula = formulae->front();
        std::optional<std::string> stable;
        if (const json* versions = ParseSupport::field(formula, "versions")) {
            if (!versions->is_object()) throw DecodingError::wrongType("versions");
            stable = optional<std::string>(*versions, "stable");
        }
        auto versioned = optional<std::vector<std::string>>(formula, "versionedFormulae");
        auto linked = optional<std::string>(formula, "linkedKeg");
        struct Keg {
            std::string version;
            std::optional<double> time;
        };
        std::vector<Keg> kegs;
        if (const json* installed = ParseSupport::field(formula, "installed")) {
            if (!installed->is_array()) throw DecodingError::wrongType("installed");
            for (const json& entry : *installed)
                kegs.push_back({required<std::string>(entry, "version"), optional<double>(entry, "time")});
        }
        // The linked keg decides which version is active. Without one the last entry of the
        // installed list stands in: kegs 1.0 and 1.1 with no link make 1.1 active.
        std::optional<std::string> active = linked;
        if (!active && !kegs.empty()) active = kegs.back().version;
        bool stableInstalled = false;
        for (const auto& keg : kegs) {
            std::optional<Date> released;
            if (keg.time) released = dates::fromSeconds(*keg.time);
            catalog.versions.emplace_back(keg.version, released, true, active && keg.version == *active, false, false);
            // A keg can carry a revision after the stable version, so 1.2.3_1 counts as stable
            // 1.2.3. The underscore is part of the prefix so that 1.2.30 does not match 1.2.3.
            if (stable && (keg.version == *stable || text::startsWith(keg.version, *stable + "_")))
                stableInstalled = true;
        }
        // The stable version becomes the latest in any case, but it gets its own row, marked as
        // not installed, only if no keg matched it. Otherwise the same version would be listed
        // twice.
        if (stable) {
            catalog.latest = stable;
            if (!stableInstalled) catalog.versions.emplace_back(*stable, std::nullopt, false, false, false, false);
        }
        // The names get the manager prefix, so node@20 becomes brew:node@20.
        if (versioned)
            for (const auto& name : *versioned) catalog.alternatives.push_back("brew:" + name);
        catalog.note = tr("Homebrew only installs the current version. Other major versions are separate formulae "
                          "(see alternatives).",
                          "Homebrew installiert nur die aktuelle Version. Andere Hauptversionen sind eigene Formeln "
                          "(siehe Alternativen).");
        return catalog;
    });
}

} // namespace brindlewick
