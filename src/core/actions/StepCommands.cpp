/*
 * Turns shell lines and remedy IDs into planned commands for the executor; nothing is run here.
 * Lines go through /bin/sh, while a remedy starts one program directly with fixed or checked
 * arguments. A remedy that cannot be planned throws RemedyError, for an ID that is not known or a
 * tool that is not found.
 */
#include "core/actions/StepCommands.hpp"

#include "core/actions/OutputChecks.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::StepCommands {

RemedyError RemedyError::unknown(const std::string& id) {
    // The ID is the user's: shown escaped, as a refused name is.
    std::string shown = text::withInvisiblesEscaped(id);
    return RemedyError(Kind::unknown, "Unknown remedy: " + shown, "Unbekannte Lösung: " + shown);
}

RemedyError RemedyError::missingTool(const std::string& name) {
    return RemedyError(Kind::missingTool, name + " is not installed.", name + " ist nicht installiert.");
}

// Goes by the first word alone and compares it exactly, so "brew install jq" gives brew, while a
// program written with its full path falls through to sdk, as an empty line does. The caller takes
// "sudo " off first, or every root line would end as sdk.
ManagerKind guessManager(const std::string& line) {
    auto words = text::split(line, " ", true);
    std::string first = words.empty() ? "" : words.front();
    if (first == "brew") return ManagerKind::brew;
    if (first == "port") return ManagerKind::port;
    if (first == "npm") return ManagerKind::npm;
    if (first == "pnpm") return ManagerKind::pnpm;
    if (first == "yarn") return ManagerKind::yarn;
    if (first == "bun") return ManagerKind::bun;
    if (first == "pip3" || first == "pip") return ManagerKind::pip;
    if (first == "rustup" || first == "cargo") return ManagerKind::cargo;
    return ManagerKind::sdk;
}

// Makes one command per line, in the order of the lines. All of them carry the same ID, so its
// success depends on the whole list and not on a single line. A manager given by the caller
// applies to every line; without one it is guessed line by line.
std::vector<PlannedCommand> plan(const std::vector<ShellLine>& lines, const std::string& id,
                                 std::optional<ManagerKind> manager) {
    std::vector<PlannedCommand> commands;
    for (const auto& shellLine : lines) {
        const std::string& line = shellLine.text();
        // Only a line that begins with "sudo " becomes a root command; the 5 below is the length
        // of that prefix, so "sudo port selfupdate" is guessed from "port selfupdate".
        bool root = text::startsWith(line, "sudo ");
        PlannedCommand command;
        command.manager = manager ? *manager : guessManager(root ? line.substr(5) : line);
        command.executable = "/bin/sh";
        command.arguments = CommandArguments::shell(shellLine);
        // The root form runs the line without its "sudo ": the privileged runner puts the rights in front.
        if (root) command.arguments = CommandArguments::shell(ShellLine::withoutSudo(shellLine));
        command.privilege = root ? PrivilegeRequirement::root : PrivilegeRequirement::none;
        command.packageIDs = {id};
        command.title = tr("Running: " + line, "Führe aus: " + line);
        commands.push_back(std::move(command));
    }
    return commands;
}

// Matches the ID against the fixed remedies first, then against the npm prefix that carries a
// package name. Whatever matches neither, an empty ID included, ends in the unknown error at the
// bottom.
PlannedCommand remedy(const std::string& id, const ExecutableLocator& locator, const ActionPlanner& planner,
                      const std::filesystem::path& xcodeSelect) {
    // Throws instead of returning an empty path, so no command leaves this function without its
    // executable.
    auto lookUp = [&locator](const std::string& name) {
        auto found = locator.locate(name);
        if (!found) throw RemedyError::missingTool(name);
        return *found;
    };
    PlannedCommand command;
    command.packageIDs = {id};
    if (id == "rustup-update") {
        command.executable = lookUp("rustup");
        command.arguments = {"update"};
        command.manager = ManagerKind::cargo;
        command.title = tr("Updating Rust (rustup update)", "Aktualisiere Rust (rustup update)");
        return command;
    }
    if (id == "pnpm-setup") {
        command.executable = lookUp("pnpm");
        command.arguments = {"setup"};
        command.manager = ManagerKind::pnpm;
        command.title = tr("Setting up pnpm (pnpm setup)", "Richte pnpm ein (pnpm setup)");
        return command;
    }
    if (id == "command-line-tools") {
        // The path comes from the caller and is not looked up, so this remedy never reports a
        // missing tool.
        command.executable = xcodeSelect;
        command.arguments = {"--install"};
        command.manager = ManagerKind::sdk;
        command.title = tr("Starting the Command Line Tools installer – confirm in the macOS dialog",
                           "Starte das Installationsprogramm der Command Line Tools – im macOS-Dialog bestätigen");
        return command;
    }
    static const std::string prefix = "npm-allow-scripts:";
    if (text::startsWith(id, prefix)) {
        // The id comes from output the tool read: only a plain (optionally scoped) package name is taken,
        // and it can never be read as an option.
        std::string name = id.substr(prefix.size());
        // The name is checked before npm is looked up, so a refused name is reported as an unknown
        // remedy even where npm is not installed. The error is replaced to show the whole ID the
        // user gave.
        try {
            command.arguments = OutputChecks::Remedies::allowScriptsArguments(name);
        } catch (const LocalizedError&) {
            throw RemedyError::unknown(id);
        }
        command.executable = lookUp("npm");
        command.manager = ManagerKind::npm;
        const PackageManagerAdapter* npm = planner.adapter(ManagerKind::npm);
        // The npm adapter decides whether installing needs root; without an adapter the command
        // runs with the user's own rights.
        command.privilege = npm ? npm->installPrivilege({}) : PrivilegeRequirement::none;
        // Replaces the remedy ID set above, so the result is booked on the package:
        // "npm-allow-scripts:esbuild" is reported as "npm:esbuild".
        command.packageIDs = {"npm:" + name};
        command.title = tr("Installing " + name + " with its install script allowed",
                           "Installiere " + name + " mit erlaubtem Installations-Skript");
        return command;
    }
    throw RemedyError::unknown(id);
}

} // namespace brindlewick::StepCommands
