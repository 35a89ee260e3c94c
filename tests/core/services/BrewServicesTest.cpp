// Homebrew's services: reading `brew services info --all --json` (a fake brew on the test's PATH), planning
// the five actions, their titles and log tails.
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/services/BrewServices.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Args = std::vector<std::string>;
using Status = BrewService::Status;

namespace {

// The tests compare translated texts, so each starts in English whatever the environment says. The
// reset afterwards also undoes a switch to German made within a test.
struct BrewServicesTest : ::testing::Test {
    void SetUp() override { L10n::setOverride(AppLanguage::en); }
    void TearDown() override { L10n::setOverride(std::nullopt); }
};

// The status stays `stopped` even for a service passed as running. The plans below are still
// right, which shows that they go by the running and login flags and not by the status.
BrewService service(const std::string& name, bool running, bool atLogin, std::optional<std::string> user = {},
                    Status status = Status::stopped) {
    return BrewService(name, status, running, atLogin, std::nullopt, std::nullopt, std::move(user), std::nullopt,
                       std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

// list() takes a clock function, and a fixed one lets generatedAt be compared exactly.
Date someTime() { return Date(std::chrono::seconds(1'700'000'000)); }

} // namespace

TEST_F(BrewServicesTest, ParsesHomebrewsListing) {
    // The entries are out of order and mix both key spellings, exit_code and exitCode, working_dir
    // and workingDir. An unknown key must be ignored.
    auto services = BrewServices::parse(R"([
        {"name": "redis", "status": "started"},
        {"name": "Postgresql@16", "status": "error", "exit_code": 1, "log_path": "/l/out", "error_log_path": "/l/err",
         "working_dir": "/var", "user": "root", "registered": true, "pid": null, "interval": 300, "cron": "0 * * * *"},
        {"name": "postgresql@9", "status": "error"},
        {"name": "nginx", "cron": "*/5 * * * *", "status": "sleeping", "running": true, "unknownKey": [1]},
        {"name": "mysql", "status": "none", "exitCode": 3, "workingDir": "/w"}
    ])");
    ASSERT_EQ(services.size(), 5u);
    Args names;
    for (const auto& s : services) names.push_back(s.name);
    // Names sort without regard to case and with digits read as numbers, so @9 comes before @16. A
    // plain byte comparison would put "Postgresql@16" first of all.
    EXPECT_EQ(names, (Args{"mysql", "nginx", "postgresql@9", "Postgresql@16", "redis"}));
    const auto& mysql = services[0];
    EXPECT_EQ(mysql.exitCode, 3);
    EXPECT_EQ(mysql.workingDirectory, "/w");
    EXPECT_EQ(mysql.status, Status::none);
    const auto& nginx = services[1];
    // A status text that is not known becomes `other`, whereas an entry without a status becomes
    // `unknown`, as checked further down.
    EXPECT_EQ(nginx.status, Status::other);
    // An explicit "running" counts whatever the status says; the status is only consulted when
    // that key is absent.
    EXPECT_TRUE(nginx.running);
    EXPECT_EQ(nginx.schedule, "*/5 * * * *");
    EXPECT_FALSE(services[2].running); // "error" without "running"
    const auto& postgres = services[3];
    EXPECT_EQ(postgres.packageId, "brew:Postgresql@16");
    EXPECT_EQ(postgres.exitCode, 1);
    EXPECT_EQ(postgres.logPath, "/l/out");
    EXPECT_EQ(postgres.errorLogPath, "/l/err");
    EXPECT_EQ(postgres.workingDirectory, "/var");
    EXPECT_EQ(postgres.schedule, "every 300 s"); // the interval wins over cron
    EXPECT_TRUE(postgres.startsAtLogin);
    EXPECT_TRUE(postgres.needsRoot());
    // A JSON null is treated like an absent key, not like a value of the wrong type.
    EXPECT_EQ(postgres.pid, std::nullopt);
    const auto& redis = services[4];
    EXPECT_TRUE(redis.running); // "started" without "running"
    EXPECT_FALSE(redis.startsAtLogin);

    // The schedule text is made while parsing, so the language has to be switched before the call.
    L10n::setOverride(AppLanguage::de);
    EXPECT_EQ(BrewServices::parse(R"([{"name": "a", "interval": 60}])").at(0).schedule, "alle 60 s");
    EXPECT_EQ(BrewServices::parse(R"([{"name": "a"}])").at(0).status, Status::unknown);

    // Blank output means no services and is no error, unlike text that is not JSON.
    EXPECT_TRUE(BrewServices::parse("\n").empty());
    EXPECT_TRUE(BrewServices::parse("[]").empty());
    // Each sample breaks one rule: valid JSON, an array at the top, objects inside it, a name in
    // each, and the right type and range for the values. The last process ID is 2^64 − 1.
    for (const char* bad :
         {"not json", R"({"name": "a"})", R"([{"status": "started"}])", R"([{"name": "a", "status": 1}])",
          R"([{"name": "a", "pid": "12"}])", R"([{"name": "a", "running": "yes"}])", R"([3])",
          // Numbers no exit code or process ID can be (the conversion of such a double would be undefined).
          R"([{"name": "a", "exit_code": 3.00333e+129}])", R"([{"name": "a", "pid": 18446744073709551615}])"}) {
        try {
            BrewServices::parse(bad);
            // Reached only when parse() accepts the sample; without this line a missing exception
            // would pass unnoticed.
            ADD_FAILURE() << bad;
        } catch (const ProcessError& error) {
            EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput) << bad;
            EXPECT_TRUE(text::contains(error.english(), "brew services info --json")) << error.english();
        }
    }
}

TEST_F(BrewServicesTest, ListRunsBrewOnceAndReportsEveryFailureInTheList) {
    TempDir dir;
    TestContext test(dir);
    // The same locator serves all four calls. It finds no brew at first and must find the one
    // written later, so a miss must not be remembered.
    auto locator = ExecutableLocator::fromContext(test.context);
    auto list = BrewServices(locator).list(someTime);
    EXPECT_TRUE(list.services.empty());
    EXPECT_EQ(list.error, "Homebrew is not installed.");

    FakeProgram brew(dir / "bin", "brew");
    // The reply is standard output, standard error and exit code, given only for exactly these
    // arguments.
    brew.on("services info --all --json", {R"([{"name": "redis", "status": "started", "pid": 812}])", "", 0});
    list = BrewServices(locator).list(someTime);
    EXPECT_EQ(list.error, std::nullopt);
    ASSERT_EQ(list.services.size(), 1u);
    EXPECT_EQ(list.services[0].pid, 812);
    EXPECT_EQ(list.generatedAt, someTime());
    // Exactly one call is expected: one run has to deliver all services, not one run per service.
    EXPECT_EQ(brew.calls(), (std::vector<Args>{{"services", "info", "--all", "--json"}}));

    // A new fake at the same path takes over from the previous one, so the next call meets a brew
    // that exits with 0 but prints no JSON. The parse error must end up in the list's error and
    // not escape as an exception.
    FakeProgram unreadable(dir / "bin", "brew");
    unreadable.on("services info --all --json", {"Error: boom", "", 0});
    list = BrewServices(locator).list(someTime);
    EXPECT_TRUE(list.services.empty());
    ASSERT_TRUE(list.error);
    EXPECT_TRUE(text::contains(*list.error, "brew services info --json")) << *list.error;

    FakeProgram failing(dir / "bin", "brew");
    // Whatever the arguments, this brew fails with code 1, and its standard error has to show up
    // in the message.
    failing.otherwise({"", "Error: no services\n", 1});
    list = BrewServices(locator).list(someTime);
    EXPECT_TRUE(list.services.empty());
    ASSERT_TRUE(list.error);
    EXPECT_TRUE(text::contains(*list.error, "no services")) << *list.error;
}

TEST_F(BrewServicesTest, PlansChangeOnlyWhatTheActionChanges) {
    using Action = BrewServices::Action;
    const BrewService runningRegistered = service("redis", true, true);
    const BrewService runningOnly = service("redis", true, false);
    const BrewService stopped = service("redis", false, false);
    const BrewService stoppedRegistered = service("redis", false, true);
    struct Case {
        // `skipped` holds the expected reason; without one, exactly one command is expected.
        Action action;
        BrewService service;
        std::optional<std::string> skipped;
    };
    // start also registers at login, so it is skipped only when the service is both running and
    // registered. stop also removes the registration, so a stopped but registered service still
    // gets a command. run and kill leave the registration alone and look only at whether the
    // service is running.
    const Case cases[] = {
        {Action::start, runningRegistered, "already running"},
        {Action::start, runningOnly, std::nullopt},
        {Action::start, stopped, std::nullopt},
        {Action::stop, stopped, "not running"},
        {Action::stop, stoppedRegistered, std::nullopt},
        {Action::stop, runningOnly, std::nullopt},
        {Action::restart, stopped, std::nullopt},
        {Action::restart, runningRegistered, std::nullopt},
        {Action::run, runningOnly, "already running"},
        {Action::run, stoppedRegistered, std::nullopt},
        {Action::kill, stoppedRegistered, "not running"},
        {Action::kill, runningRegistered, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string name = BrewServices::rawValue(c.action);
        auto plan = BrewServices::plan(c.action, {c.service}, "/opt/homebrew/bin/brew");
        if (c.skipped) {
            EXPECT_TRUE(plan.commands.empty()) << name;
            ASSERT_EQ(plan.skipped.size(), 1u) << name;
            EXPECT_EQ(plan.skipped[0].packageId, "brew:redis");
            EXPECT_EQ(plan.skipped[0].reason, *c.skipped) << name;
        } else {
            ASSERT_EQ(plan.commands.size(), 1u) << name;
            EXPECT_EQ(plan.commands[0].arguments, (Args{"services", name, "redis"}));
            EXPECT_TRUE(plan.skipped.empty());
        }
    }

    // Only the exact user name "root" asks for root rights: a service merely named root gets them
    // here through its user, and "Root" does not.
    auto plan = BrewServices::plan(Action::start,
                                   {service("postgresql@16", false, false), service("root", false, false, "root"),
                                    service("other", false, false, "Root"), service("-x", false, false)},
                                   "/opt/homebrew/bin/brew");
    ASSERT_EQ(plan.commands.size(), 3u);
    const auto& start = plan.commands[0];
    EXPECT_EQ(start.executable, fs::path("/opt/homebrew/bin/brew"));
    // The readable command line shows the program's file name, though the executable keeps its
    // full path.
    EXPECT_EQ(start.commandLine(), "brew services start postgresql@16");
    EXPECT_EQ(start.title, "Starting postgresql@16 (and at login)");
    EXPECT_EQ(start.packageIDs, Args{"brew:postgresql@16"});
    EXPECT_EQ(start.manager, ManagerKind::brew);
    EXPECT_EQ(start.privilege, PrivilegeRequirement::none);
    EXPECT_EQ(plan.commands[1].privilege, PrivilegeRequirement::root);
    EXPECT_EQ(plan.commands[2].privilege, PrivilegeRequirement::none);
    // A name that would read as an option never reaches brew.
    ASSERT_EQ(plan.skipped.size(), 1u);
    EXPECT_EQ(plan.skipped[0].packageId, "brew:-x");
}

TEST_F(BrewServicesTest, TitlesAndLogs) {
    using Action = BrewServices::Action;
    const std::pair<Action, std::pair<const char*, const char*>> titles[] = {
        {Action::start, {"Starting redis (and at login)", "Starte redis (auch beim Anmelden)"}},
        {Action::stop, {"Stopping redis (not at login any more)", "Stoppe redis (auch nicht mehr beim Anmelden)"}},
        {Action::restart, {"Restarting redis", "Starte redis neu"}},
        {Action::run, {"Starting redis once (not at login)", "Starte redis einmalig (nicht beim Anmelden)"}},
        {Action::kill,
         {"Stopping redis for now (still starts at login)", "Stoppe redis vorerst (startet weiter beim Anmelden)"}},
    };
    for (const auto& [action, texts] : titles) {
        L10n::setOverride(AppLanguage::en);
        EXPECT_EQ(BrewServices::title(action, "redis"), texts.first);
        L10n::setOverride(AppLanguage::de);
        EXPECT_EQ(BrewServices::title(action, "redis"), texts.second);
        // The raw value is both brew's subcommand and the text an action is read back from, so the
        // two directions must agree.
        EXPECT_EQ(BrewServices::action(BrewServices::rawValue(action)), action);
    }
    // Reading an action is case-sensitive.
    EXPECT_EQ(BrewServices::action("Start"), std::nullopt);

    TempDir dir;
    fs::path log = dir.write("err.log", "one\ntwo\n");
    BrewService redis = service("redis", true, true);
    // Without a log path there is no file entry at all, not an entry marked as absent.
    EXPECT_TRUE(BrewServices::log(redis, 5).files.empty());
    redis.errorLogPath = log.string();
    auto tail = BrewServices::log(redis, 5);
    EXPECT_EQ(tail.name, "redis");
    ASSERT_EQ(tail.files.size(), 1u);
    // The line break at the end closes "two" and adds no empty third line.
    EXPECT_EQ(tail.files[0].lines, (Args{"one", "two"}));
    redis.logPath = log.string();
    // Both paths now name the same file, which must be shown once.
    EXPECT_EQ(BrewServices::log(redis, 5).files.size(), 1u);
}
