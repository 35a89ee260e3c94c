#pragma once
// `check`: one update check (every manager with the outdated check, optionally the vulnerability audit),
// compared with the previous one in last-check.json. Prints what is new since then, stores the new result,
// and with --notify shows a notification about what is new; with --auto-update the marked packages are
// updated first. The daily background check runs `check --notify --auto-update`.
#include <string>

namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

#include "models/CheckResult.hpp"

namespace brindlewick {

class CommandLine;

namespace CheckText {
// "<u> updates (<n> new)", and with an audited result " · <v> packages with vulnerabilities (<w> new)".
std::string summary(const CheckResult& result);
// "Also check for known vulnerabilities (<OSV address>)." — the help of --audit, shared with
// `background enable`.
std::string auditHelp();
} // namespace CheckText

void registerCheckCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
