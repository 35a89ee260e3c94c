/*
 * Checks both directions of CargoAdapter: the text of `cargo install --list` becomes packages, and
 * a package becomes the arguments of cargo commands. The two meet in the package's metadata, where
 * parsing stores the source under `spec` and the executables under `apps`; updates, reinstalls and
 * usage hints read these entries back. The tests go from plain strings to a scan against a fake
 * cargo, then to the built program and last to a real cargo working on a temporary home.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../FakeManager.hpp"
#include "ProgramSupport.hpp"
#include "core/Context.hpp"
#include "core/adapters/managers/CargoAdapter.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

namespace brindlewick {
namespace {

using testing::FakeManager;
using testing::TempDir;
using Metadata = std::map<std::string, std::string>;
using Args = std::vector<std::string>;
using Paths = std::vector<std::filesystem::path>;

ManagedPackage crate(const std::string& name, Metadata metadata = {}) {
    return ManagedPackage(ManagerKind::cargo, name, std::nullopt, "1.0.0", std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                          std::vector<std::string>{}, std::nullopt, std::nullopt, std::nullopt, false,
                          std::move(metadata));
}

TEST(CargoParse, CrateLinesAndTheirExecutables) {
    // `orphan` is indented like an executable but has no crate above it, so it yields neither a
    // package nor an `apps` entry. `    tool-c ` shows that a trailing blank is dropped from the
    // name. The last crate line ends in `\r\n` and lacks its colon.
    std::string list = "    orphan\n"
                       "ripgrep v14.1.0:\n"
                       "    rg\n"
                       "tool v0.3.1 (https://github.com/me/tool?branch=main#0123abcd):\n"
                       "    tool-a\n"
                       "\ttool-b\n" // not a blank: ignored
                       "    tool-c \n"
                       "local v1.0.0 (/Users/me/src/local)\r\n"
                       "    local\n";
    auto crates = CargoAdapter::parse(list);
    ASSERT_EQ(crates.size(), 2u);
    EXPECT_EQ(crates[0].id(), "cargo:ripgrep");
    EXPECT_EQ(crates[0].installedVersion, "14.1.0");
    EXPECT_EQ(crates[0].metadata, (Metadata{{"apps", "rg"}}));
    EXPECT_EQ(crates[1].id(), "cargo:tool");
    // The `v` is taken off the version, while the text in parentheses is kept whole under `spec`,
    // query and fragment included, because an update later needs the branch named in it.
    EXPECT_EQ(crates[1].installedVersion, "0.3.1");
    // The line without the colon is no crate, so the executable after it joins the crate before it.
    EXPECT_EQ(crates[1].metadata, (Metadata{{"spec", "https://github.com/me/tool?branch=main#0123abcd"},
                                            {"apps", "tool-a, tool-c, local"}}));
    for (const auto& each : crates) {
        // Cargo's list names no newest version, so this stays empty; repeating the installed
        // version here would claim that the crate had been checked and found current.
        EXPECT_EQ(each.latestVersion, std::nullopt);
        EXPECT_FALSE(each.isOutdated);
        EXPECT_EQ(each.dependencies, std::vector<std::string>{});
        EXPECT_EQ(each.installReason, ManagedPackage::InstallReason::explicit_);
    }
}

TEST(CargoAdapter, ScanListsInstalledCratesWithoutNewestVersions) {
    TempDir dir;
    FakeManager fake(dir, "cargo");
    fake.program.on("install --list", {"ripgrep v14.1.0:\n    rg\n"});
    CargoAdapter adapter;
    EXPECT_FALSE(adapter.supportsOutdatedCheck());
    auto crates = adapter.scan(fake.context);
    ASSERT_EQ(crates.size(), 1u);
    EXPECT_EQ(crates[0].latestVersion, std::nullopt);
    EXPECT_EQ(fake.program.calls(), (std::vector<Args>{{"install", "--list"}}));
}

TEST(CargoAdapter, ActionArguments) {
    CargoAdapter adapter;
    // Two crates give two commands rather than one with both names. The `--` ends cargo's options,
    // so whatever follows it is taken as a crate name.
    EXPECT_EQ(adapter.updateArguments({crate("ripgrep"), crate("bat")}),
              (std::vector<Args>{{"install", "--", "ripgrep"}, {"install", "--", "bat"}}));
    EXPECT_EQ(adapter.uninstallArguments(crate("bat"), true), (Args{"uninstall", "--", "bat"}));
    EXPECT_EQ(brindlewick::testing::installArgumentsOf(adapter, "bat", "0.24.0", true),
              (Args{"install", "--version", "0.24.0", "--", "bat"}));
    EXPECT_EQ(brindlewick::testing::installArgumentsOf(adapter, "bat", "0.24.0", false),
              (Args{"install", "--", "bat"}));
    EXPECT_EQ(adapter.cleanupArguments(false), std::vector<Args>{});
    EXPECT_EQ(adapter.toolUpdate("/u/.cargo/bin/cargo"),
              (ToolUpdate{"rustup", {"update"}, PrivilegeRequirement::none}));
    EXPECT_EQ(adapter.uninstallBlockReason(crate("--root")), "“--root” is not a valid package name");
}

TEST(CargoAdapter, AGitCrateKeepsItsBranchTagOrRevisionOnUpdateAndReinstall) {
    struct Case {
        const char* spec;
        Args reference; // empty: the repository's default branch; "other": not updated from Git at all
    };
    // The `#0123abcd` at the end is not passed on; what follows `?` is what the crate keeps to. A
    // `git+` prefix is removed, and percent escapes are decoded, so `feature%2Fx` becomes
    // `feature/x`. Decoding matters in the last case too: `--upload-pack%3Devil` turns into a
    // value with leading dashes, and no reinstall command comes of it.
    const Case cases[] = {
        {"https://github.com/me/tool#0123abcd", {}},
        {"https://github.com/me/tool?branch=main#0123abcd", {"--branch", "main"}},
        {"git+https://github.com/me/tool?branch=feature%2Fx#0123abcd", {"--branch", "feature/x"}},
        {"https://github.com/me/tool?tag=v1.2.0#0123abcd", {"--tag", "v1.2.0"}},
        {"https://github.com/me/tool?rev=0123abcd#0123abcd", {"--rev", "0123abcd"}},
        {"https://github.com/me/tool?branch=--upload-pack%3Devil#0123abcd", {"other"}},
    };
    CargoAdapter adapter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        auto package = crate("tool", {{"spec", c.spec}});
        auto reinstall = adapter.reinstallArguments(package);
        if (c.reference == Args{"other"}) {
            // An absent value is not the same as arguments without the reference: those would
            // quietly move the crate to the repository's default branch.
            EXPECT_EQ(reinstall, std::nullopt);
            continue;
        }
        Args update{"install", "--git", "https://github.com/me/tool"};
        update.insert(update.end(), c.reference.begin(), c.reference.end());
        update.insert(update.end(), {"--", "tool"});
        EXPECT_EQ(adapter.updateArguments({package}), std::vector<Args>{update});
        Args again = update;
        // Position 1 is right behind `install`, so the reinstall is the update plus `--force`,
        // without which cargo may leave a crate alone that is already installed in the same state.
        again.insert(again.begin() + 1, "--force");
        EXPECT_EQ(reinstall, again);
    }
}

TEST(CargoAdapter, UsageHintsPointIntoCargosBinFolder) {
    struct Case {
        const char* label;
        std::map<std::string, std::string> environment;
        std::filesystem::path bin;
    };
    std::vector<Case> cases = {
        {"CARGO_HOME set", {{"CARGO_HOME", "/opt/cargo"}}, "/opt/cargo/bin"},
        // Set but empty still counts as set.
        {"CARGO_HOME empty", {{"CARGO_HOME", ""}}, "bin"},
        {"default", {}, "/home/me/.cargo/bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Context context;
        context.environment = Environment(c.environment);
        context.homeDirectory = "/home/me";
        CargoAdapter adapter(context);
        UsageHints hints = adapter.usageHints(crate("tool", {{"apps", "tool-a, tool-b"}}), "cargo");
        // `tool-a, tool-b` is the joined form that parsing writes into `apps`. The hints split it
        // again, so the separator has to stay the same on both sides.
        EXPECT_EQ(hints.commands, (Args{"tool-a", "tool-b"}));
        EXPECT_EQ(hints.executables, (Paths{c.bin / "tool-a", c.bin / "tool-b"}));
        EXPECT_EQ(hints.sizePaths, hints.executables);
        EXPECT_FALSE(adapter.usageHints(crate("none"), "cargo").canJudgeUsage());
    }
}

// Through the registry exactly as `scan` builds it: the adapter must see the program's CARGO_HOME.
TEST(CargoAdapter, AScanDatesACrateWhoseProgramLiesInCargoHome) {
    TempDir dir;
    auto environment = testing::isolatedEnvironment(dir);
    environment["CARGO_HOME"] = (dir / "cargo-home").string();
    testing::FakeProgram cargo(dir / "bin", "cargo");
    cargo.on("install --list", {"ripgrep v14.1.0:\n    rg\nbat v0.24.0:\n    bat\n"});
    // Of the two listed crates, ripgrep alone gets its executable on disk. bat is the
    // counter-check: without a file its `installedAt` must stay null.
    dir.write("cargo-home/bin/rg", "");
    auto result = testing::runBinary({"scan", "--json", "-m", "cargo", "--skip-outdated"}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    json report = BrindlewickJSON::parse(result.out);
    ASSERT_EQ(report.at("packages").size(), 2u);
    // The report puts bat ahead of ripgrep although cargo's list names ripgrep first, so these
    // indices follow the report's order.
    const json& bat = report.at("packages").at(0);
    const json& ripgrep = report.at("packages").at(1);
    EXPECT_EQ(bat.at("installedAt"), nullptr);
    EXPECT_NE(ripgrep.at("installedAt"), nullptr);
    EXPECT_EQ(ripgrep.at("metadata").at("installedAtSource"), "filesystem");
}

// The real `cargo install --list` against a Cargo home of our own: nothing of the machine's Cargo home is
// read, and nothing reaches the network.
TEST(CargoAdapter, RealCargoListsTheCratesOfItsHome) {
    auto programs = testing::realPrograms({"cargo"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;

    // rustup's proxy finds its toolchains in rustup's folder of the home, which a test never reads; a cargo of
    // its own (Homebrew's, Debian's) needs only CARGO_HOME.
    const std::filesystem::path& program = programs["cargo"];
    // The proxy is a link called `cargo` that leads to `rustup`, so the path is resolved before
    // its name is compared.
    if (std::filesystem::canonical(program).filename() == "rustup")
        GTEST_SKIP() << "cargo (" << program.string()
                     << ") is rustup's proxy, whose toolchains live in the real home folder";

    TempDir dir;
    std::filesystem::create_directories(dir / "cargo-home");
    std::filesystem::create_directories(dir / "home");
    ProcessRunner runner(std::map<std::string, std::string>{{"PATH", programs.path()},
                                                            {"HOME", (dir / "home").string()},
                                                            {"CARGO_HOME", (dir / "cargo-home").string()},
                                                            {"CARGO_NET_OFFLINE", "true"}},
                         ProcessRunner::Duration(60));
    // The context stores just the address of the runner, which is therefore declared first and
    // outlives it.
    ManagerContext context;
    context.executable = program;
    context.runner = &runner;
    context.options.timeout = std::chrono::seconds(60);

    CargoAdapter adapter;
    EXPECT_TRUE(adapter.scan(context).empty());

    // Cargo lists its installed crates from this record, so nothing has to be built. The Git entry
    // is written with `git+`, yet the listed source, and with it `spec`, comes without that
    // prefix.
    dir.write("cargo-home/.crates.toml",
              "[v1]\n"
              "\"ripgrep 14.1.0 (registry+https://github.com/rust-lang/crates.io-index)\" = [\"rg\"]\n"
              "\"tool 0.3.1 (git+https://github.com/me/tool#0123abcd)\" = [\"tool-a\", \"tool-b\"]\n");
    auto crates = adapter.scan(context);
    ASSERT_EQ(crates.size(), 2u);
    EXPECT_EQ(crates[0].id(), "cargo:ripgrep");
    EXPECT_EQ(crates[0].installedVersion, "14.1.0");
    EXPECT_EQ(crates[0].metadata, (Metadata{{"apps", "rg"}}));
    EXPECT_EQ(crates[1].metadata,
              (Metadata{{"spec", "https://github.com/me/tool#0123abcd"}, {"apps", "tool-a, tool-b"}}));
}

} // namespace
} // namespace brindlewick
