// A test program: the tool itself plus one command, `update --plan <file>`, that runs the planned commands
// of a JSON file through the plan runner as an `update` action. No user command builds such plans yet, so
// this is how the tests drive the action engine end to end in a process of its own: journaled (update is
// resumable), killable, and re-run by `resume`. The privileged programs of its context are the fakes
// named by BRINDLEWICK_TEST_SUDO and BRINDLEWICK_TEST_OSASCRIPT when set; launchctl and the launchd folders
// for all users and the system are BRINDLEWICK_TEST_LAUNCHCTL, BRINDLEWICK_TEST_LAUNCH_AGENTS and
// BRINDLEWICK_TEST_LAUNCH_DAEMONS when set (the user's own folder follows HOME as in the tool); every
// BRINDLEWICK_TEST_ENDPOINT_<name> points the service <name> of Context::endpoints at a loopback server;
// likewise pkgutil, installer, xcode-select and Homebrew's signing team (BRINDLEWICK_TEST_PKGUTIL …).
// BRINDLEWICK_TEST_SYSTEM_FOLDERS names a folder that stands in for the system's: its "Applications" and
// "Library" take the place of /Applications and /Library, its "opt/homebrew", "usr/local" and "opt/local"
// those of Homebrew's and MacPorts' prefixes. With BRINDLEWICK_TEST_PATH_ONLY set, programs are looked for
// along PATH only. With BRINDLEWICK_TEST_SIGNAL_AT_FOLDER set to "<INT|TERM>:<name>", a removal about to open
// a folder of that name sends the driver that signal and waits until the run's stop has come, so a stop lands
// at exactly that point of a tree walk. `tool-update …` runs the tool's own `update`.
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "../CommandArgumentsForTests.hpp"
#include "cli/CommandLine.hpp"
#include "cli/Entry.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PlanRunner.hpp"
#include "core/Context.hpp"
#include "core/platform/StopSignals.hpp"
#include "core/util/StoppableCondition.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;

namespace {

struct DriverOptions {
    std::string planFile;
    bool dryRun = false;
    std::vector<std::string> packages;
    ActionOptions action;
};

ActionPlanner::Plan readPlan(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    auto document = BrindlewickJSON::parse(text.str());
    ActionPlanner::Plan plan;
    for (const auto& item : document.at("commands")) {
        PlannedCommand command;
        command.manager = item.at("manager").get<ManagerKind>();
        command.executable = item.at("executable").get<std::string>();
        command.arguments = CommandArgumentsForTests::from(item.at("arguments").get<std::vector<std::string>>());
        command.privilege = item.value("privilege", std::string("none")) == "root" ? PrivilegeRequirement::root
                            : item.value("privilege", std::string("none")) == "toolManaged"
                                ? PrivilegeRequirement::toolManaged
                                : PrivilegeRequirement::none;
        command.packageIDs = item.at("packageIDs").get<std::vector<std::string>>();
        command.title = item.at("title").get<std::string>();
        plan.commands.push_back(command);
    }
    return plan;
}

void registerPlanCommand(CommandLine& commandLine, cli::App& root) {
    // The tool's own `update` steps aside (renamed and hidden, never chosen) for the plan-file one.
    if (cli::App* update = root.get_subcommand("update")) update->name("tool-update")->group("");
    auto options = std::make_shared<DriverOptions>();
    cli::App* command =
        commandLine.addCommand(root, "update", "Test driver: run a plan file.", [&commandLine, options] {
            PlanRun run;
            run.summary.action = ActionSummary::Action::update;
            run.dryRun = options->dryRun;
            run.options = options->action;
            run.question = "Run it?";
            runPlan(commandLine.context(), readPlan(options->planFile), run);
        });
    command->add_option("--plan", options->planFile)->required();
    command->add_flag("--dry-run", options->dryRun);
    command->add_option("packages", options->packages);
    options->action.declare(*command);
}

} // namespace

int main(int argc, char** argv) {
    Context context = Context::fromProcess();
    if (argc > 0 && argv[0]) context.invokedAs = argv[0];
    if (auto sudo = context.environment.nonEmpty("BRINDLEWICK_TEST_SUDO")) context.tools.sudo = *sudo;
    if (auto osascript = context.environment.nonEmpty("BRINDLEWICK_TEST_OSASCRIPT"))
        context.tools.osascript = *osascript;
    // The installer-package programs and the vendor's team, for `managers install`.
    if (auto pkgutil = context.environment.nonEmpty("BRINDLEWICK_TEST_PKGUTIL")) context.tools.pkgutil = *pkgutil;
    if (auto installer = context.environment.nonEmpty("BRINDLEWICK_TEST_INSTALLER"))
        context.tools.installer = *installer;
    if (auto xcodeSelect = context.environment.nonEmpty("BRINDLEWICK_TEST_XCODE_SELECT"))
        context.tools.xcodeSelect = *xcodeSelect;
    if (auto team = context.environment.nonEmpty("BRINDLEWICK_TEST_HOMEBREW_TEAM"))
        context.installerTeams["homebrew"] = *team;
    if (auto launchctl = context.environment.nonEmpty("BRINDLEWICK_TEST_LAUNCHCTL"))
        context.tools.launchctl = *launchctl;
    if (auto agents = context.environment.nonEmpty("BRINDLEWICK_TEST_LAUNCH_AGENTS"))
        context.launchd.allUsersAgents = *agents;
    if (auto daemons = context.environment.nonEmpty("BRINDLEWICK_TEST_LAUNCH_DAEMONS"))
        context.launchd.systemDaemons = *daemons;
    if (auto system = context.environment.nonEmpty("BRINDLEWICK_TEST_SYSTEM_FOLDERS")) {
        std::filesystem::path root(*system);
        context.system = {root / "Applications", root / "Library", root / "opt/homebrew", root / "usr/local",
                          root / "opt/local"};
        context.tools.armHomebrew = context.system.homebrew / "bin/brew";
        context.tools.intelHomebrew = context.system.usrLocal / "bin/brew";
    }
    static const std::string endpointPrefix = "BRINDLEWICK_TEST_ENDPOINT_";
    for (const auto& [name, value] : context.environment.variables())
        if (name.rfind(endpointPrefix, 0) == 0 && name.size() > endpointPrefix.size())
            context.endpoints[name.substr(endpointPrefix.size())] = value;
    // Only the test's own PATH is searched, so that a scan of every manager finds no program of the machine.
    if (context.environment.nonEmpty("BRINDLEWICK_TEST_PATH_ONLY")) context.fixedSearchFolders.clear();
    // Signals stop the run as they stop the program's.
    platform::installStopSignals(context.stop);
    if (auto staged = context.environment.nonEmpty("BRINDLEWICK_TEST_SIGNAL_AT_FOLDER")) {
        std::string value = *staged;
        int signal = value.rfind("TERM:", 0) == 0 ? SIGTERM : SIGINT;
        std::string folder = value.substr(value.find(':') + 1);
        StopToken stop = context.stopToken();
        setRemovalStepOfActions([signal, folder, stop](const std::filesystem::path& path) {
            if (path.filename() != folder || stop.stopRequested()) return;
            ::kill(::getpid(), signal);
            // The signal thread triggers the stop; the test's deadline bounds the wait.
            while (sleepOrStop(std::chrono::seconds(1), stop)) {
            }
        });
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // `tool-update` is the tool's own `update`, for a test that runs it with the search confined as above.
    if (!arguments.empty() && arguments.front() == "tool-update") {
        arguments.front() = "update";
        return runBrindlewick(context, arguments, {});
    }
    return runBrindlewick(context, arguments, {registerPlanCommand});
}
