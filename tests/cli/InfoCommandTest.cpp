/*
 * Checks what `info` tells about one package, both as the page for a reader and as the JSON
 * document. Most tests put fake manager programs, files and shell history into a temporary folder,
 * then start the binary with an environment that leads there and compare its output. Because the
 * environment is handed over with each run, files, fakes and variables have to be in place before
 * that run. Two tests use the real pip and npm on packages made on the spot, and are skipped where
 * those tools are missing. The renderer test alone stays inside the test process, on details built
 * by hand.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "cli/InfoCommand.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using nlohmann::json;

namespace {

const char* installedFormulae = R"({"formulae":[
    {"name":"wget","full_name":"wget","desc":"Internet file retriever\u001b[31m","homepage":"https://example.org/wget",
     "versions":{"stable":"1.24.5"},"dependencies":["openssl@3"],
     "installed":[{"version":"1.24.5","time":1700000000,"installed_on_request":true}]},
    {"name":"openssl@3","full_name":"openssl@3","versions":{"stable":"3.3.0"},
     "installed":[{"version":"3.3.0","time":1700000000}]}]})";

// A Homebrew prefix in the temporary folder: bin/brew (the fake), opt/wget/bin/wget and Cellar/wget.
struct Homebrew {
    // This has to stay the first member: the initialisers of environment and brew use dir, and
    // members are built in the order they are declared.
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "prefix/bin", "brew"};

    Homebrew() {
        // Replaces the search path by the fake's folder, so that `brew` can only resolve to the
        // program scripted below.
        environment["PATH"] = (dir / "prefix/bin").string();
        brew.on("--version", {"Homebrew 4.4.12\n"});
        brew.on("info --json=v2 --installed --formula", {installedFormulae});
        // The answer about the single formula differs from the listing on purpose: tap and license
        // occur only here, so finding them on the page proves that this second call was made and
        // its report shown.
        brew.on("info --json=v2 wget",
                {R"({"formulae":[{"name":"wget","tap":"homebrew/core","license":"GPL-3.0-or-later"}],"casks":[]})"});
        // The list names wget itself beside wget2. The tests expect wget2 alone as dependent, so
        // the package asked about has to be left out.
        brew.on("uses --installed wget", {"wget\nwget2\n"});
        // The Cellar folder and the file under opt are the two locations the page is expected to
        // list.
        dir.write("prefix/Cellar/wget/1.24.5/bin/wget", "#!/bin/sh\n");
        // copy_file does not create missing parent folders, so bin has to exist before the copy.
        fs::create_directories(dir / "prefix/opt/wget/bin");
        fs::copy_file(dir / "prefix/Cellar/wget/1.24.5/bin/wget", dir / "prefix/opt/wget/bin/wget");
        // Gives the owner the execute bit, which a file written as plain text need not have; the
        // copy is meant to pass as an installed executable.
        fs::permissions(dir / "prefix/opt/wget/bin/wget", fs::perms::owner_all);
        // Last read long before the history's use, so that the history decides the latest use.
        for (const char* file : {"prefix/Cellar/wget/1.24.5/bin/wget", "prefix/opt/wget/bin/wget"}) {
            // The first entry is the access time, the second the modification time; 1600000000 is
            // September 2020. The stamps have to be set after writing and copying, since both of
            // those would set the times to now and make the files look just used.
            struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
            ::utimensat(AT_FDCWD, (dir / file).c_str(), times, 0);
        }
        // Zsh's extended history format is ": start:seconds;command". The start 1700000500 is
        // 2023-11-14 22:21:40 UTC, the moment both the page and the JSON document are expected to
        // name as the last use.
        dir.write("home/.zsh_history", ": 1700000500:0;wget -q https://example.org\n");
    }
};

} // namespace

// Walks one formula through both output forms of the same machine: first the page, with its head
// compared exactly and the later parts by excerpts, then the JSON document.
TEST(InfoCommand, ShowsAFormulaWithItsManagersReportUsageAndFiles) {
    Homebrew machine;
    RunResult shown = runBinary({"info", "brew:wget"}, machine.environment);
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    std::string prefix = (machine.dir / "prefix").string();
    std::string expectedStart = "wget  brew:wget\n"
                                "Internet file retriever\n"
                                "\n"
                                "Overview\n"
                                "  ID                 brew:wget\n"
                                "  Manager            Homebrew 4.4.12\n"
                                "  Identifier         wget\n"
                                "  Installed version  1.24.5\n";
    // Only the head is compared in full, because what follows holds temporary paths. substr stops
    // at the end of a shorter output, so a truncated page fails the comparison instead of
    // throwing.
    EXPECT_EQ(shown.out.substr(0, expectedStart.size()), expectedStart) << shown.out;
    // Each excerpt pins a label together with the spaces up to its value, so a changed column
    // width fails here too. 10:21 PM is the history's 22:21:40 in UTC. The use in 2023 lies more
    // than 90 days back on whatever day the test runs, which keeps the assessment stable.
    for (const std::string& line : {
             std::string("  Locations           ") + prefix + "/Cellar/wget",
             std::string("                      ") + prefix + "/opt/wget/bin/wget",
             std::string(
                 "Usage\n  Last used             Nov 14, 2023, 10:21 PM\n  Signal                shell history"),
             std::string("  Assessment (90 days)  not used for more than 90 days"),
             std::string("Dependencies\n  Depends on   openssl@3\n  Required by  wget2"),
             std::string("Homebrew  (brew info --json=v2 wget)\n  license  GPL-3.0-or-later\n  name     wget\n  tap    "
                         "  homebrew/core"),
             std::string("File: bin/wget  (") + prefix + "/opt/wget/bin/wget)",
             std::string("  Permissions"),
         })
        EXPECT_TRUE(text::contains(shown.out, line)) << line << "\n---\n" << shown.out;
    // Looks for the ESC byte anywhere in the output, so a colour code of the page's own would fail
    // this as well as the one in the description.
    EXPECT_FALSE(text::contains(shown.out, "\x1b")) << "control characters from the manager reach the terminal";

    RunResult document = runBinary({"info", "brew:wget", "--json"}, machine.environment);
    ASSERT_EQ(document.exitCode, 0) << document.err;
    json details = BrindlewickJSON::parse(document.out);
    EXPECT_EQ(details["package"]["id"], "brew:wget");
    EXPECT_EQ(details["dependents"], json::array({"wget2"}));
    // The history's 2023 entry beats the 2020 access times set by the fixture, so the source has
    // to be the history.
    EXPECT_EQ(details["usage"]["source"], "shellHistory");
    EXPECT_EQ(details["usage"]["lastUsed"], "2023-11-14T22:21:40Z");
    EXPECT_EQ(details["usage"]["checked"], json::array({"wget"}));
    EXPECT_EQ(details["manager"]["version"], "4.4.12");
    EXPECT_EQ(details["sections"][0]["title"], "Homebrew");
    // Homebrew's report is JSON and becomes key and value fields; the free text of the section is
    // then null, not an empty string.
    EXPECT_EQ(details["sections"][0]["text"], nullptr);
    // Only the presence is checked, as the value changes with every run.
    EXPECT_TRUE(details.contains("generatedAt"));
}

// Separates two kinds of failure: a well-formed ID that is not installed ends with 1, while an ID
// that cannot be read ends with 64, the customary code for wrong usage.
TEST(InfoCommand, UnknownPackagesAndBadIDs) {
    Homebrew machine;
    RunResult missing = runBinary({"info", "brew:curl", "--json"}, machine.environment);
    EXPECT_EQ(missing.exitCode, 1);
    // Even with --json the failure goes to the error stream alone, so a script reading standard
    // output gets nothing rather than half a document.
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(text::contains(missing.err, "brew:curl is not installed.")) << missing.err;
    RunResult invalid = runBinary({"info", "wget"}, machine.environment);
    EXPECT_EQ(invalid.exitCode, 64);
    EXPECT_TRUE(text::contains(invalid.err, "Invalid package ID “wget”.")) << invalid.err;
    // A typed ID comes back in the error line without the controls that would reorder or restyle it, or break
    // the line where it has none.
    const char* controls[] = {"\u202E", "\x1b", "\u200E", "\u200F", "\u061C", "\u2066", "\u2028", "\u2029"};
    for (const std::string& id :
         {std::string("brew:rlo\u202Egnp.exe"), std::string("brew:red\x1b[31mx"), std::string("brew:lrm\u200Ex"),
          std::string("brew:rlm\u200Fx"), std::string("brew:alm\u061Cx"), std::string("brew:lri\u2066x"),
          std::string("brew:ls\u2028x"), std::string("brew:ps\u2029x")}) {
        RunResult hostile = runBinary({"info", id}, machine.environment);
        EXPECT_NE(hostile.exitCode, 0) << hostile.err;
        // rfind with position 0 can only match at the very start, which makes it a starts-with
        // check: the message has to open with "Error: ".
        EXPECT_EQ(hostile.err.rfind("Error: ", 0), 0u) << hostile.err;
        // Every control is looked for in every message, not just the one that the ID contained.
        for (const char* control : controls) EXPECT_FALSE(text::contains(hostile.err, control)) << hostile.err;
    }
}

// Calls the renderer directly on hand-made details, which allows cases the fakes do not produce:
// an overlong label, blank lines inside values and four locations.
TEST(InfoCommand, RendererAlignsRowsAndKeepsTextSections) {
    // The renderer runs in this process, so the language is set by the override instead of the
    // variable given to the binary. It outlasts the call, hence the reset right after rendering
    // and before the checks.
    L10n::setOverride(AppLanguage::en);
    ManagedPackage package(ManagerKind::pip, "requests", std::nullopt, "2.32.0", std::nullopt, false,
                           ManagedPackage::PinState::brindlewick, ManagedPackage::InstallReason::unknown, std::nullopt,
                           std::nullopt, std::nullopt, std::nullopt, false, {});
    DetailSection text{"pip", "pip3 show", {}, "Files:\n  a.py\n\n  b.py"};
    // The key of 40 characters is wider than the label column may grow, and the value has an empty
    // line in its middle.
    DetailSection fields{"Wide", std::nullopt, {{std::string(40, 'k'), "one\n\ntwo"}}, std::nullopt};
    // The fields section is passed before the text section. Dependencies and usage are left out,
    // which should give "unknown" for the former and no section at all for the latter.
    PackageDetails details(package, std::nullopt, std::nullopt, std::nullopt, {"/a", "/b", "/c", "/d"}, {fields, text},
                           Date{});
    std::string rendered = DetailsRenderer::render(details, false, Terminal::ColorDepth::basic);
    L10n::setOverride(std::nullopt);
    // For the long label, "one" starts after 2 + 40 + 2 = 44 characters, yet the following lines
    // are indented by 38 only: the label column has a limit, and a longer label pushes just its
    // own line. The empty line keeps its 38 spaces. In the text section every line, the blank one
    // included, gains two spaces and keeps its own indentation.
    for (const std::string& part : {
             std::string("requests  pip:requests\n\nOverview\n"),
             std::string("  Pinned             yes (Brindlewick)\n"),
             std::string("  Locations           /a\n                      /b\n                      /c\n               "
                         "       /d\n"),
             std::string("  Depends on   unknown\n  Required by  unknown\n"),
             std::string("\nWide\n  ") + std::string(40, 'k') + "  one\n" + std::string(38, ' ') + "\n" +
                 std::string(38, ' ') + "two\n",
             std::string("\npip  (pip3 show)\n  Files:\n    a.py\n  \n    b.py"),
         })
        EXPECT_TRUE(text::contains(rendered, part)) << part << "\n---\n" << rendered;
    // Nothing was given for these two parts, so their headings must be absent rather than stand
    // above an empty block.
    EXPECT_FALSE(text::contains(rendered, "Usage\n"));
    EXPECT_FALSE(text::contains(rendered, "Metadata\n"));
}

TEST(InfoCommand, RealPipInAVirtualEnvironment) {
    // A throw-away virtual environment with a wheel built here; nothing is fetched (no index at all).
    auto programs = systemPrograms({"python3"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    const std::string python = shellQuote(programs["python3"].string());
    TempDir dir;
    auto setup = isolatedEnvironment(dir);
    setup["PATH"] = systemProgramPath;
    // Some Python installations come without what venv needs. That says nothing about the binary,
    // so the test is skipped instead of failed.
    if (runShell(python + " -m venv " + shellQuote((dir / "venv").string()), setup).exitCode != 0)
        GTEST_SKIP() << "python3 cannot create virtual environments here";
    // pip reads name, version and tags from the file name of a wheel. The name uses hello_tool
    // because a hyphen separates the parts there, while the metadata inside says hello-tool.
    std::string wheel = (dir / "hello_tool-1.2.0-py3-none-any.whl").string();
    // This text passes through C++, the shell and Python. The shell gets the script in single
    // quotes, so the Python code must contain none and uses double quotes throughout; "\\n" here
    // reaches Python as \n. The entry point makes pip create a hello-tool command, and the Summary
    // line is what the report is later searched for.
    std::string build = python +
                        " -c 'import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], \"w\") as z:\n"
                        "    z.writestr(\"hello.py\", \"def main():\\n    print(1)\\n\")\n"
                        "    d = \"hello_tool-1.2.0.dist-info/\"\n"
                        "    z.writestr(d + \"METADATA\", \"Metadata-Version: 2.1\\nName: hello-tool\\nVersion: "
                        "1.2.0\\nSummary: A small test tool\\n\")\n"
                        "    z.writestr(d + \"WHEEL\", \"Wheel-Version: 1.0\\nGenerator: t\\nRoot-Is-Purelib: "
                        "true\\nTag: py3-none-any\\n\")\n"
                        "    z.writestr(d + \"entry_points.txt\", \"[console_scripts]\\nhello-tool = hello:main\\n\")\n"
                        "    z.writestr(d + \"RECORD\", \"\")' " +
                        shellQuote(wheel);
    auto built = runShell(build, setup);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    setup["PIP_NO_INDEX"] = "1";
    setup["PIP_DISABLE_PIP_VERSION_CHECK"] = "1";
    // The pip3 of the virtual environment is called by its path, so the package lands in that
    // environment and not in the system's.
    auto installed = runProgram(dir / "venv/bin/pip3", {"install", "-q", wheel}, setup);
    ASSERT_EQ(installed.exitCode, 0) << installed.err;

    auto environment = isolatedEnvironment(dir);
    // The virtual environment's folder comes first, so that the binary finds the same pip3 that
    // did the install rather than one in /usr/bin.
    environment["PATH"] = (dir / "venv/bin").string() + ":/usr/bin:/bin";
    environment["PIP_NO_INDEX"] = "1";
    environment["PIP_DISABLE_PIP_VERSION_CHECK"] = "1";
    dir.write("home/.bash_history", "#1700000000\nhello-tool --help\n");
    RunResult result = runBinary({"info", "pip:hello-tool", "--json"}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    json details = BrindlewickJSON::parse(result.out);
    EXPECT_EQ(details["package"]["installedVersion"], "1.2.0");
    // The guard matters for the index that follows: on a json value that is not const, [0] on an
    // empty array would add a null entry and blur the cause of the failure.
    ASSERT_FALSE(details["sections"].empty());
    const json& pip = details["sections"][0];
    EXPECT_EQ(pip["title"], "pip");
    EXPECT_EQ(pip["source"], "pip3 show --verbose --files hello-tool");
    // The search runs over the serialised fields. nlohmann::json sorts object keys, so "key"
    // precedes "value" and the pair can be matched as one string.
    EXPECT_TRUE(text::contains(pip["fields"].dump(), R"({"key":"Summary","value":"A small test tool"})")) << pip.dump();
    EXPECT_TRUE(text::contains(pip["text"].get<std::string>(), "hello.py")) << pip.dump();
    // The dist-info folder is the install marker and thus the first location.
    EXPECT_TRUE(text::endsWith(details["locations"][0].get<std::string>(), "hello_tool-1.2.0.dist-info"));
}

TEST(InfoCommand, RealNpmWithATemporaryGlobalPrefix) {
    auto js = realNpm();
    if (!js) GTEST_SKIP() << noRealNpm();
    TempDir dir;
    // Two commands lead to the same script, so that both the flattened bin entries and the list of
    // checked names have more than one element.
    dir.write(
        "tool/package.json",
        R"({"name": "hello-bin", "version": "1.0.0", "description": "Says hi", "bin": {"hello-bin": "cli.js", "hb": "cli.js"}})");
    dir.write("tool/cli.js", "#!/usr/bin/env node\nconsole.log('hi')\n");
    auto environment = isolatedEnvironment(dir);
    environment["PATH"] = js->path();
    // npm reads settings from variables named npm_config_ plus the setting. Cache and prefix keep
    // it inside the temporary folder, and offline stops it from asking a registry.
    environment["npm_config_cache"] = (dir / "npm-cache").string();
    environment["npm_config_prefix"] = (dir / "npm-prefix").string();
    environment["npm_config_update_notifier"] = "false";
    environment["npm_config_audit"] = "false";
    environment["npm_config_fund"] = "false";
    environment["npm_config_offline"] = "true";
    // `npm pack` names the archive after name and version, here hello-bin-1.0.0.tgz. Installing
    // the archive gives a real copy, whereas installing the folder would only link to it.
    auto pack = runShell("cd " + shellQuote((dir / "tool").string()) +
                             " && npm pack -q >/dev/null && npm install -g -q ./hello-bin-1.0.0.tgz",
                         environment);
    ASSERT_EQ(pack.exitCode, 0) << "npm could not install a local package: " << pack.err;

    RunResult result = runBinary({"info", "npm:hello-bin", "--json"}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    json details = BrindlewickJSON::parse(result.out);
    EXPECT_EQ(details["package"]["installedVersion"], "1.0.0");
    ASSERT_FALSE(details["sections"].empty());
    EXPECT_EQ(details["sections"][0]["title"], "package.json");
    // The nested bin object of package.json is flattened into dotted keys: {"bin": {"hb":
    // "cli.js"}} becomes the field bin.hb.
    EXPECT_TRUE(text::contains(details["sections"][0]["fields"].dump(), R"({"key":"bin.hb","value":"cli.js"})"));
    // The names are expected in alphabetical order, although package.json gives hello-bin before
    // hb.
    EXPECT_EQ(details["usage"]["checked"], json::array({"hb", "hello-bin"}));
    // Installing wrote the executables just now, so their access time is the latest use.
    EXPECT_EQ(details["usage"]["source"], "accessTime");
}

TEST(InfoCommand, EveryCoreManagersOwnReport) {
    // One package of each manager with a fake program that lists it and prints the manager's own report; the
    // report must reach the details as the manager's section.
    struct Case {
        std::string program;
        std::map<std::string, std::string> answers; // arguments → standard output
        std::map<std::string, std::string> files;   // relative to the temporary folder; "@" is that folder
        std::string id;
        std::string title;
        std::string reported; // found in the section's fields or text
    };
    // The Cargo file needs the delimiter R"j( because its content includes the characters )" and
    // would end a plain raw string early. Reports differ in where they come from: gem, port,
    // composer and mas answer a second call, pipx has it in its listing, and cargo and uv keep it
    // in files.
    const std::vector<Case> cases = {
        {"gem",
         {{"list --local", "rake (13.1.0)\n"},
          {"spec rake --version 13.1.0", "name: rake\nsummary: Make-like build utility\n"}},
         {},
         "gem:rake",
         "RubyGems",
         "Make-like build utility"},
        {"port",
         {{"-q installed", "  git @2.44.0_0 (active)\n"},
          {"-q echo requested", "git\n"},
          {"info git", "git @2.44.0 (devel)\nDescription:          The fast version control system\n"}},
         {},
         "port:git",
         "MacPorts",
         "The fast version control system"},
        {"pipx",
         {{"list --json", R"({"pipx_spec_version": "0.1", "venvs": {"black": {"metadata": {
              "main_package": {"package": "black", "package_version": "24.1.0", "package_or_url": "black",
                               "apps": ["black"]}, "python_version": "Python 3.12.1", "injected_packages": {}}}}})"}},
         {},
         "pipx:black",
         "pipx",
         "Python 3.12.1"},
        {"composer",
         {{"global show --direct --format=json --no-interaction",
           R"({"installed": [{"name": "psy/psysh", "version": "v0.12.0"}]})"},
          {"global outdated --direct --format=json --no-interaction", R"({"installed": []})"},
          {"global show psy/psysh --format=json --no-interaction",
           R"({"name": "psy/psysh", "description": "A REPL for PHP"})"}},
         {},
         "composer:psy/psysh",
         "Composer",
         "A REPL for PHP"},
        {"cargo",
         {{"install --list", "ripgrep v14.1.0:\n    rg\n"}},
         {{"home/.cargo/.crates2.json",
           R"j({"installs": {"ripgrep 14.1.0 (registry+https://example.org/index)": {"bins": ["rg"], "profile": "release-lto"}}})j"}},
         "cargo:ripgrep",
         "Cargo",
         "release-lto"},
        {"uv",
         {{"tool list --show-paths --show-with", "ruff v0.4.2 (@/uv/tools/ruff)\n- ruff (@/bin/ruff)\n"}},
         {{"uv/tools/ruff/uv-receipt.toml", "[tool]\nrequirements = [{ name = \"ruff-from-receipt\" }]\n"}},
         "uv:ruff",
         "uv-receipt.toml",
         "ruff-from-receipt"},
        {"mas",
         {{"list", "497799835 Xcode (15.0)\n"}, {"info 497799835", "Xcode 15.0 [Free]\nBy: Apple Distribution\n"}},
         {},
         "mas:497799835",
         "Mac App Store",
         "Apple Distribution"},
    };
    // Each round builds its own folder, environment and fake, so no manager sees the files of
    // another. A failed ASSERT leaves the whole test, though, and the remaining cases are then not
    // run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TempDir dir;
        auto environment = isolatedEnvironment(dir);
        // Replaces "@" by the temporary folder only where a slash follows. "(@/bin/ruff)" turns
        // into the full path, while MacPorts' "git @2.44.0_0" stays as it is.
        auto resolved = [&dir](std::string value) {
            for (std::size_t at = value.find('@'); at != std::string::npos; at = value.find('@', at + 1))
                if (at + 1 < value.size() && value[at + 1] == '/') value.replace(at, 1, dir.path().string());
            return value;
        };
        FakeProgram program(dir / "bin", c.program);
        for (const auto& [arguments, out] : c.answers) program.on(arguments, {resolved(out)});
        for (const auto& [file, content] : c.files) dir.write(file, resolved(content));

        RunResult result = runBinary({"info", c.id, "--json"}, environment);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        json details = BrindlewickJSON::parse(result.out);
        EXPECT_EQ(details["package"]["id"], c.id);
        ASSERT_FALSE(details["sections"].empty()) << details.dump(1);
        const json& own = details["sections"][0];
        EXPECT_EQ(own["title"], c.title);
        // Some managers' reports become fields and others text, so both are searched together;
        // dump() also copes with a text that is null.
        EXPECT_TRUE(text::contains(own["fields"].dump() + own["text"].dump(), c.reported)) << own.dump(1);

        RunResult shown = runBinary({"info", c.id}, environment);
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        // The line break before the title makes sure that it begins a line, as a heading does;
        // what follows it, such as the source in brackets, is left open.
        EXPECT_TRUE(text::contains(shown.out, "\n" + c.title)) << shown.out;
        EXPECT_TRUE(text::contains(shown.out, c.reported)) << shown.out;
    }
}

// The language comes from the environment here, since the page is written by another process that
// an override in the test would not reach.
TEST(InfoCommand, SpeaksGerman) {
    Homebrew machine;
    machine.environment["BRINDLEWICK_LANG"] = "de";
    RunResult shown = runBinary({"info", "brew:wget"}, machine.environment);
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // Besides the words, the date changes its form: 22:21 on the 24-hour clock for what the
    // English page shows as 10:21 PM. The longer German labels also shift the value column.
    for (const char* part : {"\nÜbersicht\n", "\nNutzung\n  Zuletzt benutzt",
                             "Zuletzt benutzt         14. Nov. 2023, 22:21\n  Signal                  Shell-Verlauf",
                             "\nAbhängigkeiten\n"})
        EXPECT_TRUE(text::contains(shown.out, part)) << part << "\n---\n" << shown.out;
    RunResult missing = runBinary({"info", "brew:curl"}, machine.environment);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(text::contains(missing.err, "brew:curl ist nicht installiert.")) << missing.err;
}
