// The Command Line Tools: the receipt `pkgutil` keeps of them and the developer folder `xcode-select`
// has chosen.
#include "core/adapters/sources/SDKAdapter.hpp"

#include <chrono>
#include <cstdlib>

#include "core/Context.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

// Works on the two programs' output as text and starts nothing itself; the overload below gathers
// that text. An empty pkgInfo still gives a package, with "–" as its version and no date.
ManagedPackage SDKAdapter::commandLineTools(const std::string& pkgInfo, const std::optional<std::string>& selected) {
    std::map<std::string, std::string> receipt;
    for (const auto& line : text::splitLines(pkgInfo)) {
        // "key: value"; a line without text on both sides of its first colon is no entry.
        auto colon = line.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == line.size()) continue;
        receipt[text::trimmedBlanks(line.substr(0, colon))] = text::trimmedBlanks(line.substr(colon + 1));
    }
    std::string version = "–";
    if (auto found = receipt.find("version"); found != receipt.end()) {
        auto parts = text::split(found->second, ".", true);
        // At most the first three parts are kept, so "16.2.0.0.1" becomes "16.2.0". The size test
        // is needed because resize would also lengthen: "16.2" would gain an empty part and be
        // joined as "16.2.".
        if (parts.size() > 3) parts.resize(3);
        version = text::join(parts, ".");
    }
    std::optional<Date> installedAt;
    // The test for an empty value matters: strtod reads nothing from it, yet end would then point
    // at the closing zero and the check below would accept it as second 0.
    if (auto found = receipt.find("install-time"); found != receipt.end() && !found->second.empty()) {
        char* end = nullptr;
        double seconds = std::strtod(found->second.c_str(), &end);
        // end must have reached the end of the text, so "1700000000" gives a date and
        // "1700000000x" gives none.
        if (end && *end == '\0') installedAt = dates::fromSeconds(seconds);
    }
    std::optional<std::string> description;
    bool active = false;
    // Three cases: a selected folder that starts with the tools' own path makes them active,
    // another non-empty path is named in the description, and no or an empty selection leaves the
    // package inactive without a description.
    if (selected && text::startsWith(*selected, commandLineToolsFolder)) {
        active = true;
        description = tr("Active developer tools", "Aktive Entwicklerwerkzeuge");
    } else if (selected && !selected->empty()) {
        description = tr("Installed – active developer tools: " + *selected,
                         "Installiert – aktive Entwicklerwerkzeuge: " + *selected);
    }
    std::map<std::string, std::string> metadata{{"path", commandLineToolsFolder},
                                                {"tool", "clt"},
                                                {"versionManager", "Apple"},
                                                {"active", active ? "true" : "false"}};
    // The flag before the metadata is fixed to true here; volta() fills the same place from a test
    // of write access.
    return ManagedPackage(ManagerKind::sdk, commandLineToolsFolder, "Xcode Command Line Tools", version, std::nullopt,
                          false, ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                          std::nullopt, description, std::nullopt, installedAt, true, std::move(metadata));
}

std::optional<ManagedPackage> SDKAdapter::commandLineTools(const ProcessRunner& runner, const ToolPaths& tools,
                                                           const fs::path& folder) {
    std::error_code error;
    // This folder alone decides whether the tools count as installed. The overload with an error
    // code does not throw, and a failed test reads as not installed.
    if (!fs::exists(folder / "usr/bin", error)) return std::nullopt;
    std::string receipt;
    // The two runs are caught separately, so a failing pkgutil costs version and date but not the
    // active state, and a failing xcode-select the reverse.
    try {
        receipt =
            runner.run(tools.pkgutil, {"--pkg-info=com.apple.pkg.CLTools_Executables"}, ProcessRunner::Duration(20))
                .stdoutString();
    } catch (...) {
        receipt.clear();
    }
    std::optional<std::string> selected;
    try {
        // The path is printed with a line break after it, which would otherwise end up in the
        // description that quotes the path.
        selected = text::trimmed(runner.run(tools.xcodeSelect, {"-p"}, ProcessRunner::Duration(10)).stdoutString());
    } catch (...) {
        selected.reset();
    }
    return commandLineTools(receipt, selected);
}

} // namespace brindlewick
