// `services` through the built binary with a fake Homebrew on the test's PATH that prints its services and
// logs every call.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TerminalSupport.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// The scripted listing holds one service for each state the tests need: redis runs, postgresql@16
// has failed as root, nginx was never set up and mysql is stopped.
struct ServicesCommand : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    // Held by pointer so that a test can put a new fake brew in place halfway through, with
    // another listing or with a failure.
    std::unique_ptr<FakeProgram> brew;

    void install(const std::string& listing) {
        brew = std::make_unique<FakeProgram>(dir / "bin", "brew");
        brew->on("services info --all --json", {listing, "", 0});
    }

    void SetUp() override {
        // The raw string is interrupted to splice in log paths inside the temporary folder. redis
        // gets both a log and an error log, postgresql@16 only a log, and the other two none; the
        // log tests depend on this.
        install(R"([
          {"name": "redis", "status": "started", "running": true, "registered": true, "pid": 812, "user": "me",
           "log_path": ")" +
                (dir / "redis.log").string() + R"(", "error_log_path": ")" + (dir / "redis.err").string() +
                R"("},
          {"name": "postgresql@16", "status": "error", "exit_code": 1, "registered": true, "user": "root",
           "log_path": ")" +
                (dir / "pg.log").string() + R"("},
          {"name": "nginx", "status": "none"},
          {"name": "mysql", "status": "stopped", "registered": false}
        ])");
    }

    RunResult run(const Args& arguments, const std::string& language = "en") {
        auto env = environment;
        env["BRINDLEWICK_LANG"] = language;
        return runBinary(arguments, env);
    }

    std::vector<Args> actions() const {
        std::vector<Args> result;
        // Every command reads the listing first, so calls like "services info --all --json" are
        // dropped by their second word. What remains is what brew was asked to change.
        for (const auto& call : brew->calls())
            if (call.at(1) != "info") result.push_back(call);
        return result;
    }
};

} // namespace

TEST_F(ServicesCommand, ListsTheServicesInBothLanguages) {
    auto english = run({"services"});
    EXPECT_EQ(english.exitCode, 0) << english.err;
    std::string pg = (dir / "pg.log").string(), err = (dir / "redis.err").string();
    // Rows are sorted by name although the listing starts with redis. For redis the LOG column
    // shows the error log rather than the ordinary one, and postgresql@16 falls back to its only
    // log. The exit code of a failed service stands in brackets after its status.
    EXPECT_EQ(english.out, "SERVICE         STATUS         AT LOGIN   PID   USER   LOG\n"
                           "mysql           ● stopped      –            –   –      –\n"
                           "nginx           ● not set up   –            –   –      –\n"
                           "postgresql@16   ● error (1)    yes          –   root   " +
                               pg +
                               "\n"
                               "redis           ● running      yes        812   me     " +
                               err +
                               "\n"
                               "Show the log: brindlewick services log <name>\n");
    // "services list" gives the same table as plain "services". The column widths grow with the
    // translated words.
    auto german = run({"services", "list"}, "de");
    EXPECT_EQ(german.out, "DIENST          STATUS                 BEIM ANMELDEN   PID   BENUTZER   LOG\n"
                          "mysql           ● gestoppt             –                 –   –          –\n"
                          "nginx           ● nicht eingerichtet   –                 –   –          –\n"
                          "postgresql@16   ● Fehler (1)           ja                –   root       " +
                              pg +
                              "\n"
                              "redis           ● läuft                ja              812   me         " +
                              err +
                              "\n"
                              "Log anzeigen: brindlewick services log <name>\n");

    auto document = BrindlewickJSON::parse(run({"services", "--json"}).out);
    EXPECT_EQ(document["error"], nullptr);
    ASSERT_EQ(document["services"].size(), 4u);
    // The JSON is sorted like the table, so index 2 is postgresql@16 and index 3 is redis.
    EXPECT_EQ(document["services"][2]["packageId"], "brew:postgresql@16");
    EXPECT_EQ(document["services"][2]["exitCode"], 1);
    EXPECT_EQ(document["services"][3]["pid"], 812);

    // An empty line with exit code 0 means that there are no services, which is not an error.
    install("\n");
    EXPECT_EQ(run({"services"}).out, "No installed formula provides a service.\n");
    EXPECT_EQ(run({"services"}, "de").out, "Keine installierte Formel bringt einen Dienst mit.\n");
    EXPECT_EQ(BrindlewickJSON::parse(run({"services", "--json", "--compact"}).out)["services"], json::array());
}

TEST_F(ServicesCommand, AFailedListingIsAnErrorNeverAnEmptyList) {
    // brew exits with 0 here, so only the unreadable output can reveal the failure.
    install("not json");
    auto broken = run({"services"});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(text::contains(broken.err, "brew services info --json")) << broken.err;
    auto document = BrindlewickJSON::parse(run({"services", "--json"}).out);
    // The list is empty in this case too, so a reader of the JSON has to look at "error" to tell a
    // failure from a machine without services.
    EXPECT_EQ(document["services"], json::array());
    EXPECT_TRUE(document["error"].is_string());

    // What Homebrew wrote on failing reaches the error line without its terminal controls: no window title,
    // no cleared screen, no reordered text.
    brew = std::make_unique<FakeProgram>(dir / "bin", "brew");
    // The bytes set a window title, clear the screen, move the cursor home and reverse the text
    // direction with U+202E. Only "broken evil" may be left of them.
    brew->on("services info --all --json", {"", "\x1b]0;owned\x07\x1b[2J\x1b[Hbroken \u202Eevil\n", 1});
    auto hostile = run({"services"});
    EXPECT_EQ(hostile.exitCode, 1);
    EXPECT_TRUE(text::contains(hostile.err, "broken evil")) << hostile.err;
    for (const char* control : {"\x1b", "\x07", "\u202E"})
        EXPECT_FALSE(text::contains(hostile.err, control)) << hostile.err;

    // Without the fake program no brew can be found on the isolated PATH, which is a different
    // error from a brew that fails.
    fs::remove(dir / "bin/brew");
    EXPECT_EQ(run({"services"}).err, "Error: Homebrew is not installed.\n");
    EXPECT_EQ(run({"services", "list"}, "de").err, "Error: Homebrew ist nicht installiert.\n");
    auto missing = run({"services", "start", "redis", "--yes"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Error: Homebrew is not installed.\n");
    auto json = run({"services", "--json", "--compact"});
    // With --json a missing Homebrew is reported inside the document and the exit code stays 0,
    // while the start command above ends with 1.
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_TRUE(text::contains(json.out, R"("error":"Homebrew is not installed.")")) << json.out;
}

TEST_F(ServicesCommand, ActionsPlanBrewServicesCommands) {
    auto restarted = run({"services", "restart", "brew:redis", "--yes", "--json"});
    EXPECT_EQ(restarted.exitCode, 0) << restarted.out << restarted.err;
    // The "brew:" prefix belongs to brindlewick's own ids and is removed before brew is called;
    // the summary below carries it again.
    EXPECT_EQ(actions(), (std::vector<Args>{{"services", "restart", "redis"}}));
    // The output is one JSON event per line, and the summary is in the last one.
    auto result = ndjsonEvents(restarted.out).back();
    EXPECT_EQ(result["summary"]["action"], "service");
    EXPECT_EQ(result["summary"]["succeeded"], json(Args{"brew:redis"}));

    // --all leaves out services never set up for stop, and skips those that neither run nor start at login.
    auto stopped = run({"services", "stop", "--all", "--dry-run"});
    EXPECT_EQ(stopped.exitCode, 0);
    EXPECT_FALSE(text::contains(stopped.out, "nginx")) << stopped.out;
    EXPECT_TRUE(text::contains(stopped.out, "brew:mysql: not running")) << stopped.out;
    EXPECT_TRUE(
        text::contains(stopped.out, "⏺ Stopping redis (not at login any more)\n  ⎿  $ brew services stop redis\n"))
        << stopped.out;
    // The listing names root as the user of postgresql@16, so its command is planned with sudo,
    // unlike the one for redis.
    EXPECT_TRUE(text::contains(stopped.out, "$ sudo brew services stop postgresql@16")) << stopped.out;
    auto started = run({"services", "start", "--all", "--dry-run"}, "de");
    // Starting everything does include nginx, which stopping everything left out; redis is skipped
    // because it is already running.
    EXPECT_TRUE(text::contains(started.out, "⏺ Starte nginx (auch beim Anmelden)")) << started.out;
    EXPECT_TRUE(text::contains(started.out, "brew:redis: läuft bereits")) << started.out;
    EXPECT_EQ(actions().size(), 1u); // dry runs run nothing

    // A name no service has is the same error as in `services log`, and nothing else named is acted on.
    struct Missing {
        Args arguments;
        std::string err;
    };
    // Names are matched exactly, so "Redis" is unknown. The third case names redis along with two
    // unknown services: both are listed in one message without their prefix, and redis is not
    // restarted either.
    const Missing missing[] = {
        {{"services", "start", "nonexistent"}, "Error: No Homebrew service named nonexistent.\n"},
        {{"services", "stop", "Redis", "--yes"}, "Error: No Homebrew service named Redis.\n"},
        {{"services", "restart", "redis", "brew:nope", "gone", "--yes", "--json"},
         "Error: No Homebrew services named nope, gone.\n"},
        {{"services", "log", "nonexistent"}, "Error: No Homebrew service named nonexistent.\n"},
    };
    for (const auto& c : missing) {
        auto result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 1) << text::join(c.arguments, " ");
        EXPECT_EQ(result.err, c.err);
        // Holds for the case with --json too: an unknown name is reported on stderr before any
        // event is written.
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(run({"services", "start", "nonexistent"}, "de").err, "Error: Kein Homebrew-Dienst namens nonexistent.\n");
    auto unconfirmed = run({"services", "kill", "redis", "--json"});
    // Under --json no question is asked, so a missing --yes ends the run with its own exit code 3.
    EXPECT_EQ(unconfirmed.exitCode, 3);
    EXPECT_EQ(ndjsonEvents(unconfirmed.out).back()["line"], "Confirmation required: pass --yes.");
    // Still only the restart from the beginning, so neither the unknown names nor the unconfirmed
    // kill reached brew.
    EXPECT_EQ(actions().size(), 1u);

    // Naming nothing and naming a service together with --all are the same mistake, because
    // exactly one of the two has to be given.
    for (const Args& wrong : {Args{"services", "start"}, Args{"services", "stop", "redis", "--all"}}) {
        auto usage = run(wrong);
        EXPECT_EQ(usage.exitCode, 64);
        EXPECT_TRUE(text::startsWith(usage.err, "Error: Pass service names or --all.\n")) << usage.err;
    }
    EXPECT_TRUE(text::startsWith(run({"services", "start"}, "de").err, "Error: Dienstnamen oder --all angeben.\n"));
}

TEST_F(ServicesCommand, LogShowsTheEndOfTheLogFiles) {
    // Only the error log is written at first, so the ordinary log has to be shown as not existing
    // yet, without making the command fail.
    dir.write("redis.err", "a\nb\nc\n");
    auto log = run({"services", "log", "brew:redis", "--lines", "100"});
    EXPECT_EQ(log.exitCode, 0) << log.err;
    EXPECT_EQ(log.out, "⏺ " + (dir / "redis.log").string() + "\n(does not exist yet)\n⏺ " +
                           (dir / "redis.err").string() + "\na\nb\nc\n");
    // An existing file without content gets a message of its own, so that it differs from a
    // missing one.
    dir.write("redis.log", "");
    // A negative number is accepted as a value and still shows one line: of a, b and c only the
    // last, c, is left.
    auto german = run({"services", "log", "redis", "--lines", "-3"}, "de");
    EXPECT_EQ(german.out,
              "⏺ " + (dir / "redis.log").string() + "\n(leer)\n⏺ " + (dir / "redis.err").string() + "\nc\n");
    auto document = BrindlewickJSON::parse(run({"services", "log", "redis", "--json"}).out);
    EXPECT_EQ(document["name"], "redis");
    // The files come in the order log, error log, so index 1 is redis.err.
    EXPECT_EQ(document["files"][1]["lines"], json(Args{"a", "b", "c"}));

    // The listing gives no log path for nginx; this is explained on stdout instead of being
    // treated as an error.
    EXPECT_EQ(run({"services", "log", "nginx"}).out, "nginx writes no log file (see its configuration).\n");
    EXPECT_EQ(run({"services", "log", "nginx"}, "de").out,
              "nginx schreibt keine Log-Datei (siehe seine Konfiguration).\n");
    // "pg" is not taken as short for postgresql@16.
    auto unknown = run({"services", "log", "brew:pg"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "Error: No Homebrew service named pg.\n");
}

TEST_F(ServicesCommand, TheQuestionCountsThePlannedCommands) {
    // redis runs and starts at login: three of the four services are planned.
    auto declined =
        runBinaryOnTerminal({"services", "start", "--all"}, environment, {{"Start 3 service(s)? [y/N]", "n"}});
    // Answering no is a normal end, so the exit code is 0 and brew is asked to change nothing.
    EXPECT_EQ(declined.exitCode, 0) << declined.out;
    EXPECT_TRUE(actions().empty());
    auto german = environment;
    german["BRINDLEWICK_LANG"] = "de";
    auto confirmed =
        runBinaryOnTerminal({"services", "run", "mysql", "redis"}, german, {{"1 Dienst(e): run? [j/N]", "j"}});
    // The German question takes "j" for yes. It counts one service although two were named,
    // because redis is already running.
    EXPECT_EQ(confirmed.exitCode, 0) << confirmed.out;
    // Only the service that was counted in the question is passed to brew.
    EXPECT_EQ(actions(), (std::vector<Args>{{"services", "run", "mysql"}}));
}
