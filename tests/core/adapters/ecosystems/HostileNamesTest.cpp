// Hostile names through every ecosystem adapter: as identifiers, versions, parts of composite identifiers,
// package metadata and the names their scans read. Whatever an adapter builds from them is refused, left out,
// or a list of harmless words: no control or bidirectional character, no option made of the name, no path
// that climbs out of its folder.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "../FakeManager.hpp"
#include "core/adapters/ecosystems/CondaAdapter.hpp"
#include "core/adapters/ecosystems/CpanAdapter.hpp"
#include "core/adapters/ecosystems/DenoAdapter.hpp"
#include "core/adapters/ecosystems/DotnetToolAdapter.hpp"
#include "core/adapters/ecosystems/GoAdapter.hpp"
#include "core/adapters/ecosystems/JSGlobal.hpp"
#include "core/adapters/ecosystems/JSGlobalAdapters.hpp"
#include "core/adapters/ecosystems/LuaRocksAdapter.hpp"
#include "core/adapters/ecosystems/NixAdapter.hpp"
#include "core/adapters/ecosystems/OpamAdapter.hpp"
#include "core/adapters/ecosystems/PixiAdapter.hpp"
#include "core/adapters/ecosystems/PkgxAdapter.hpp"
#include "core/process/ProcessError.hpp"
#include "../HostileNames.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Metadata = std::map<std::string, std::string>;
using Lists = hostile::Lists;
using hostile::Case;

// Every word harmless for this hostile text; the hostile text itself never stands as a path.
void expectHarmless(const Lists& lists, const std::string& hostile, const std::string& label) {
    // The extra check runs on the words of the lists and compares whole words: a text such as
    // "/etc" fails when a word equals it, while a longer word that merely contains it is left to
    // the shared checks. It calls front(), so the hostile text must not be empty.
    hostile::expectHarmless(lists, hostile, label, [&](const std::string& word) {
        if (hostile.front() == '/' || hostile.front() == '~') EXPECT_NE(word, hostile) << label;
    });
}

// Kind, identifier and metadata are the parts a case can vary; the version strings and flags stay
// fixed, so a difference between two cases comes from the text under test. Metadata is taken by
// value and moved in, which leaves the caller's map as it was.
ManagedPackage packageOf(ManagerKind kind, const std::string& identifier, Metadata metadata = {}) {
    return ManagedPackage(kind, identifier, std::nullopt, "1.0", std::string("2.0"), true,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, std::move(metadata));
}

// An empty optional becomes an empty set of lists, which is how a case says that the adapter has
// no such command; a filled one is wrapped in braces. Without this step a caller would dereference
// an optional that may hold nothing.
template <class T> Lists listOf(const std::optional<T>& arguments) { return arguments ? Lists{*arguments} : Lists{}; }

// The argument functions of one adapter with the text as identifier and as version.
void addAdapter(std::vector<Case>& cases, const std::string& label, const PackageManagerAdapter& adapter,
                ManagerKind kind, Metadata metadata = {}) {
    // The lambdas below outlive this call, since they are stored in the cases. Capturing the
    // reference with [=] would copy the adapter object itself, so they capture this pointer
    // instead, and the adapter has to live until the cases have run.
    const PackageManagerAdapter* owner = &adapter;
    // A case holds a label, a benign text and the function that builds lists from a text. Here the
    // text fills both the second and third field of the request, so it is tried in both at once.
    cases.push_back({label + " install", "tool", [=](const std::string& text) {
                         return Lists{owner->installArguments({kind, text, text, std::nullopt, std::nullopt}, false)};
                     }});
    // An adapter that does not support exact versions gets no such case. Where it does, the name
    // stays "tool" and the text stands in the version field, so a refusal can be put down to the
    // version.
    if (adapter.supportsExactVersion())
        cases.push_back({label + " install version", "1.0", [=](const std::string& text) {
                             return Lists{owner->installArguments({kind, "tool", "tool", text, std::nullopt}, true)};
                         }});
    // The metadata is captured by value and copied into a new package on each call, so one text
    // cannot leave anything behind for the next.
    cases.push_back({label + " uninstall", "tool", [=](const std::string& text) {
                         return Lists{owner->uninstallArguments(packageOf(kind, text, metadata), true)};
                     }});
    // updateArguments takes a list of packages and returns several argument lists, so its result
    // is passed on without the wrapping the install and uninstall cases need.
    cases.push_back({label + " update", "tool", [=](const std::string& text) {
                         return owner->updateArguments({packageOf(kind, text, metadata)});
                     }});
    cases.push_back({label + " reinstall", "tool", [=](const std::string& text) {
                         return listOf(owner->reinstallArguments(packageOf(kind, text, metadata)));
                     }});
    // The package itself is harmless here and the text is the version to switch to, the reverse of
    // the reinstall case above.
    cases.push_back({label + " switch", "1.0", [=](const std::string& text) {
                         return listOf(owner->switchVersionArguments(packageOf(kind, "tool", metadata), text));
                     }});
}

// Collects the cases of all adapters in one vector and runs them together at the end. The total of
// refused against built texts is therefore taken over all the adapters, not for each one.
TEST(EcosystemHostileNames, NoNameBecomesAnOptionOrAPathOutsideItsFolder) {
    TempDir dir;
    std::string root = dir.path().string();
    // The adapters are static for two reasons: some lambdas below name them with an empty capture
    // list, which the language allows only for variables of static storage, and the cases keep
    // pointers to them.
    static const CondaAdapter conda;
    static const CpanAdapter cpan;
    static const DenoAdapter deno;
    static const DotnetToolAdapter dotnet;
    static const GoAdapter go;
    static const PnpmAdapter pnpm;
    static const YarnAdapter yarn;
    static const BunAdapter bun;
    static const LuaRocksAdapter luarocks;
    static const NixAdapter nix;
    static const OpamAdapter opam;
    static const PixiAdapter pixi;
    static const PkgxAdapter pkgx;

    std::vector<Case> cases;
    // The metadata passed here is valid and its paths lie under the temporary folder, so the
    // identifier or version is the one hostile part of these packages.
    addAdapter(cases, "conda", conda, ManagerKind::conda, {{"prefix", root + "/conda"}});
    addAdapter(cases, "cpan", cpan, ManagerKind::cpan, {{"localLib", root + "/perl5"}});
    addAdapter(cases, "deno", deno, ManagerKind::deno, {{"spec", "npm:cowsay"}});
    addAdapter(cases, "dotnet", dotnet, ManagerKind::dotnet);
    // The program path lies directly inside the given binDirectory ("/bin/tool" in "/bin" under
    // the root), so the two entries agree and leave the hostile identifier as the odd part.
    addAdapter(cases, "go", go, ManagerKind::go,
               {{"module", "example.com/tool"}, {"path", root + "/bin/tool"}, {"binDirectory", root + "/bin"}});
    addAdapter(cases, "pnpm", pnpm, ManagerKind::pnpm);
    addAdapter(cases, "yarn", yarn, ManagerKind::yarn);
    addAdapter(cases, "bun", bun, ManagerKind::bun);
    addAdapter(cases, "luarocks", luarocks, ManagerKind::luarocks);
    addAdapter(cases, "nix", nix, ManagerKind::nix, {{"originalUrl", "flake:nixpkgs"}});
    addAdapter(cases, "opam", opam, ManagerKind::opam);
    addAdapter(cases, "pixi", pixi, ManagerKind::pixi);
    addAdapter(cases, "pkgx", pkgx, ManagerKind::pkgx);

    // Composite identifiers: every part is checked on its own.
    auto install = [](const PackageManagerAdapter& adapter, ManagerKind kind, std::string before, std::string after) {
        const PackageManagerAdapter* owner = &adapter;
        return [=](const std::string& text) {
            std::string identifier = before + text + after;
            return Lists{owner->installArguments({kind, identifier, identifier, std::nullopt, std::nullopt}, false)};
        };
    };
    // The cases come in pairs that swap the hostile half: "base/" plus the text, then the text
    // plus "/numpy". A check on one side of the separator alone would pass one of the pair and
    // fail the other. The nix case tests just the part after "#".
    cases.push_back({"conda environment/<name>", "numpy", install(conda, ManagerKind::conda, "base/", "")});
    cases.push_back({"conda <environment>/name", "ml", install(conda, ManagerKind::conda, "", "/numpy")});
    cases.push_back({"pixi environment/<name>", "rg", install(pixi, ManagerKind::pixi, "tools/", "")});
    cases.push_back({"pixi <environment>/name", "tools", install(pixi, ManagerKind::pixi, "", "/rg")});
    cases.push_back({"go module@<version>", "v1.0.0", install(go, ManagerKind::go, "example.com/tool@", "")});
    cases.push_back({"go <module>@version", "example.com/tool", install(go, ManagerKind::go, "", "@v1.0.0")});
    cases.push_back({"nix flake#<attribute>", "hello", install(nix, ManagerKind::nix, "nixpkgs#", "")});
    // Metadata that reaches the argument lists.
    auto uninstallWith = [](const PackageManagerAdapter& adapter, ManagerKind kind, std::string key, Metadata more) {
        // The identifier stays "base/tool" in the function returned here, and the text enters
        // through the metadata entry named by key.
        const PackageManagerAdapter* owner = &adapter;
        return [=](const std::string& text) {
            // Captures are const inside this lambda, so the map is copied before the entry is set;
            // the copy also gives each text a fresh start.
            Metadata metadata = more;
            metadata[key] = text;
            return Lists{owner->uninstallArguments(packageOf(kind, "base/tool", metadata), false)};
        };
    };
    // The identifier "base/x" is valid and differs from the benign "numpy", so the text can reach
    // the command through the "package" entry alone.
    cases.push_back({"conda update package metadata", "numpy", [](const std::string& text) {
                         return conda.updateArguments({packageOf(ManagerKind::conda, "base/x", {{"package", text}})});
                     }});
    cases.push_back({"cpan module metadata", "Foo::Bar", uninstallWith(cpan, ManagerKind::cpan, "module", {})});
    // The text stands in the third field of the request, with the fixed "Foo-Bar" in the second.
    // The earlier install cases put the same text in both and could not tell which of the two was
    // checked.
    cases.push_back({"cpan packfile name", "Foo::Bar", [](const std::string& text) {
                         return Lists{cpan.installArguments(
                             {ManagerKind::cpan, "Foo-Bar", text, std::nullopt, std::nullopt}, false)};
                     }});
    // The reverse of the deno cases added above: there the spec was fixed and the identifier
    // hostile, here the tool name is fixed and the text is the recorded spec.
    cases.push_back({"deno recorded spec", "npm:cowsay", [](const std::string& text) {
                         return listOf(deno.reinstallArguments(packageOf(ManagerKind::deno, "tool", {{"spec", text}})));
                     }});
    // The benign text is itself an option here, giving "--allow-net npm:cowsay" in the last field.
    // A rule that refused any leading dash would break this case on its benign text.
    cases.push_back({"deno packfile spec flag", "--allow-net", [](const std::string& text) {
                         return Lists{deno.installArguments(
                             {ManagerKind::deno, "tool", "tool", std::nullopt, text + " npm:cowsay"}, false)};
                     }});
    // The identifier names environment "x" while the metadata names another, so the case covers
    // the value taken from the metadata and not the one before the slash.
    cases.push_back({"pixi environment metadata", "tools", [](const std::string& text) {
                         return Lists{pixi.uninstallArguments(
                             packageOf(ManagerKind::pixi, "x/rg", {{"environment", text}, {"package", "rg"}}), false)};
                     }});
    // Commands run for reading: what the fake manager received.
    testing::FakeManager opamProgram(dir, "opam");
    // Turns the recorded calls of a fake program into the same kind of lists the argument
    // functions return, so commands that were really run go through the same checks as commands
    // that were merely built.
    auto received = [](const testing::FakeManager& manager) {
        Lists lists;
        for (const auto& call : manager.program.calls()) lists.push_back(CommandArgumentsForTests::from(call));
        return lists;
    };
    // A ProcessError is swallowed because the outcome of the command does not matter, just the
    // words it was given. Any other exception leaves the function and reaches runCases. The
    // program is captured by reference, so it must outlive the run of the cases.
    cases.push_back({"opam dependents", "lwt", [&](const std::string& text) {
                         try {
                             (void)opam.dependents(packageOf(ManagerKind::opam, text), opamProgram.context);
                         } catch (const ProcessError&) {
                         }
                         return received(opamProgram);
                     }});
    testing::FakeManager condaProgram(dir, "conda");
    // The text follows the fixed "base/", as in the composite identifiers, but is checked in what
    // the program received and not in a returned list.
    cases.push_back({"conda versions", "numpy", [&](const std::string& text) {
                         try {
                             (void)conda.versions("base/" + text, nullptr, condaProgram.context);
                         } catch (const ProcessError&) {
                         }
                         return received(condaProgram);
                     }});

    // A case whose adapter offers no such command builds nothing from its benign text either.
    hostile::Outcome outcome = hostile::runCases(cases, expectHarmless, hostile::Absent::skipped);
    // Most hostile texts are refused outright; the shell-looking ones pass as plain words.
    EXPECT_GT(outcome.refused, outcome.built);
}

// A refused name is shown as it is, an escape sequence and a zero width space written out: cleaned for the
// terminal, "lpeg\x1b[8m" would show as "lpeg" and "lpeg\u200B" look exactly like it. Each adapter's own check
// and the operand's check before it name the text so.
TEST(EcosystemHostileNames, RefusedNamesAreShownEscaped) {
    // These adapters can be plain locals because the lambdas that need them capture by reference
    // and are run before the test ends. The luarocks, cpan and opam entries call static functions
    // and need no object.
    const CondaAdapter conda;
    const NixAdapter nix;
    const PixiAdapter pixi;
    // Each entry carries its own expected wording, since nix and conda phrase the refusal
    // differently from the other four. The pixi text goes in through the "package" metadata beside
    // a valid identifier; the conda one is an absolute path, so it is handled as an environment
    // folder. Changing a message in an adapter means changing it here.
    const std::vector<hostile::Refusal> refusals = {
        {"luarocks", "lpeg", [](const std::string& text) { (void)LuaRocksAdapter::rockOperand(text); },
         "is not a valid package name"},
        {"cpan", "Mojo::Base", [](const std::string& text) { (void)CpanAdapter::moduleOperand(text); },
         "is not a valid package name"},
        {"opam", "dune", [](const std::string& text) { (void)OpamAdapter::packageOperand(text); },
         "is not a valid package name"},
        {"pixi", "ripgrep",
         [&](const std::string& text) {
             (void)pixi.uninstallArguments(packageOf(ManagerKind::pixi, "tools/ripgrep", {{"package", text}}), false);
         },
         "is not a valid package name"},
        {"nix", "nixpkgs#hello",
         [&](const std::string& text) {
             (void)nix.installArguments({ManagerKind::nix, text, text, std::nullopt, std::nullopt}, false);
         },
         "is not a Nix package name or a flake reference with an attribute"},
        {"conda environment folder", "/opt/envs/ml",
         [&](const std::string& text) { (void)conda.target(text, std::nullopt); }, "is not a valid environment name"},
    };
    hostile::expectRefusalsShownEscaped(refusals);
}

// The scans get a good entry next to the hostile ones and the result is compared exactly, so the
// test fails both when a hostile name slips in and when a good one is lost with it.
TEST(EcosystemHostileNames, ScansLeaveOutNamesNoCommandCouldTake) {
    TempDir dir;
    // npm-style global folder: a dependency named to climb out of node_modules is never read.
    dir.write("global/package.json", R"({"dependencies": {"good": "1", "../outside": "1", "-x": "1",
                                          "/etc": "1", "ok\u001b[31m": "1"}})");
    // The package itself is good but two of its three command names are not; they are checked
    // further down through binNames.
    dir.write("global/node_modules/good/package.json", R"({"version": "1.0.0", "bin": {"good": "x.js",
                                                          "../../evil": "y.js", "-rf": "z.js"}})");
    // From global/node_modules the name "../outside" leads to this folder. Its manifest exists and
    // is readable, so the package is missing from the result because of its name, not because
    // nothing was found. The "-x" folder below serves the same end.
    dir.write("global/outside/package.json", R"({"version": "6.6.6"})");
    dir.write("global/node_modules/-x/package.json", R"({"version": "1.0.0"})");
    auto installed = JSGlobal::installed(dir / "global");
    // One of the five listed dependencies remains. The check is an ASSERT because the next line
    // reads element 0, which an empty result would not have.
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0].name, "good");
    // What no command could take; "$(…)" and backquotes are plain words to a program (no shell reads them).
    std::vector<std::string> refused;
    // Operand::tryName decides which texts the later scans must leave out, so the lists below
    // follow its rule instead of repeating it.
    for (const auto& hostile : hostile::texts())
        if (!Operand::tryName(hostile)) refused.push_back(hostile);
    // Exactly two of the shared texts are accepted as names. Adding another acceptable one to that
    // list breaks this count, and the number has to change with it.
    ASSERT_EQ(refused.size(), hostile::texts().size() - 2);
    EXPECT_EQ(JSGlobal::binNames(dir / "global/node_modules/good"), std::vector<std::string>{"good"});

    // conda records, LuaRocks, opam and nix listings.
    CondaAdapter::Environment base{"base", (dir / "conda").string()};
    // dump() escapes control characters, so the record stays valid JSON and is turned down for its
    // name, not for its syntax. By default it throws on invalid UTF-8, so these texts have to be
    // valid UTF-8.
    for (const auto& hostile : refused)
        EXPECT_FALSE(CondaAdapter::record(R"({"name": )" + nlohmann::json(hostile).dump() + R"(, "version": "1"})",
                                          base, {}, true, std::nullopt))
            << hostile;
    // The counterpart to the loop: the same arguments with a plain name give a record, which shows
    // that the refusals did not come from the environment or the other parameters.
    EXPECT_TRUE(CondaAdapter::record(R"({"name": "numpy", "version": "1"})", base, {}, true, std::nullopt));
    // Both listings start with one good line and grow side by side; they differ in the separator,
    // a tab for one and the adapter's own column separator for the other.
    std::string rocks = "good\t1.0\n", columns = "good" + std::string(OpamAdapter::columnSeparator) + "1.0\n";
    for (const auto& hostile : refused) {
        // Line and column breaks make other lines and columns, read on their own.
        if (hostile.find_first_of("\t\n") != std::string::npos || hostile.find("\xc2\x85") != std::string::npos)
            continue;
        rocks += hostile + "\t1.0\n";
        columns += hostile + std::string(OpamAdapter::columnSeparator) + "1.0\n";
    }
    // Keeps order and duplicates, so comparing its result with a one-element vector also catches a
    // name listed twice.
    auto names = [](const std::vector<ManagedPackage>& packages) {
        std::vector<std::string> result;
        for (const auto& package : packages) result.push_back(package.identifier());
        return result;
    };
    EXPECT_EQ(names(LuaRocksAdapter::parseList(rocks)), std::vector<std::string>{"good"});
    EXPECT_EQ(names(OpamAdapter::parseList(columns, std::nullopt)), std::vector<std::string>{"good"});
    // The hostile texts become keys of the object, and good and bad elements have the same shape
    // and origin. The name is what can set them apart for the parser.
    nlohmann::json elements = nlohmann::json::object();
    elements["good"] = {{"storePaths", {"/nix/store/x-good-1"}}, {"originalUrl", "flake:nixpkgs"}};
    for (const auto& hostile : refused)
        elements[hostile] = {{"storePaths", {"/nix/store/x-bad-1"}}, {"originalUrl", "flake:nixpkgs"}};
    EXPECT_EQ(names(NixAdapter::parse(nlohmann::json{{"elements", elements}}.dump())),
              std::vector<std::string>{"good"});

    // pixi: an environment named to climb out of envs is never read or measured.
    dir.write("outside/conda-meta/rg-1.json", R"({"name": "rg", "version": "6.6.6"})");
    std::vector<PixiAdapter::Environment> environments;
    // Each of these environments holds the plain dependency "rg", so the environment's own name is
    // the sole reason to drop it. From pixi/envs, "../../outside" would lead to the record written
    // above.
    for (const auto& hostile : refused) environments.push_back({hostile, {}, {{"rg", "*"}}, {}, std::nullopt});
    environments.push_back(
        {"tools", {}, {{"rg", "*"}, {"../x", "*"}}, {{"rg", "rg"}, {"../../evil", "rg"}}, std::nullopt});
    // The "tools" environment mixes good and bad inside itself: the dependency "../x" must not
    // become a second package, and "../../evil" must not show among the commands of "rg".
    auto pixiPackages = PixiAdapter::packages(environments, dir / "pixi");
    ASSERT_EQ(pixiPackages.size(), 1u);
    EXPECT_EQ(pixiPackages[0].metadataEntry("environment"), "tools");
    EXPECT_EQ(pixiPackages[0].metadataEntry("commands"), "rg");

    // Deno: a program file named like an option is left out.
    std::string script = "#!/bin/sh\n# generated by deno install\nexec deno run --allow-net npm:cowsay \"$@\"\n";
    // Both files get the same script, a valid one, so the file name alone decides which is listed.
    dir.write("deno/bin/cowsay", script);
    dir.write("deno/bin/-rf", script);
    EXPECT_EQ(names(DenoAdapter::packages(dir / "deno/bin")), std::vector<std::string>{"cowsay"});
}

} // namespace
} // namespace brindlewick

namespace brindlewick {
namespace {

// A search text that begins with "-": managers that say they can take it receive it after "--", inside a
// word of their own, or not at all; the others refuse it before anything runs.
TEST(EcosystemHostileNames, DashSearchTermsNeverReachAManagerAsOptions) {
    TempDir dir;
    const CondaAdapter conda;
    const LuaRocksAdapter luarocks;
    const OpamAdapter opam;
    const NixAdapter nix;
    const GoAdapter go;
    const std::vector<std::pair<std::string, const PackageManagerAdapter*>> adapters{
        {"conda", &conda}, {"luarocks", &luarocks}, {"opam", &opam}, {"nix", &nix}, {"go", &go}};
    // searchTakesDashQuery splits the adapters in two groups, and each is held to its own answer:
    // one that says yes has its calls inspected, one that says no must throw.
    for (const auto& [name, adapter] : adapters) {
        for (const std::string term : {"-rf", "--x=y"}) {
            // The length of the term goes into the name, giving "conda3" for "-rf" and "conda5"
            // for "--x=y", so the calls of one search are not mixed with those of the other.
            // Another term of the same length would need a different suffix.
            testing::FakeManager manager(dir, name + std::to_string(term.size()));
            std::string label = name + " with “" + term + "”";
            if (adapter->searchTakesDashQuery()) {
                // Calls recorded before a ProcessError still count and are checked below. If
                // nothing was run, the loop has nothing to check and the case passes.
                try {
                    (void)adapter->search(term, 10, manager.context);
                } catch (const ProcessError&) {
                }
                for (const auto& call : manager.program.calls()) {
                    // Reset for each call, since a "--" in one command says nothing about the
                    // next.
                    bool ended = false;
                    for (const auto& word : call) {
                        // Set before the check, so words after "--" are exempt. In "search -- -rf"
                        // the last word passes, in "search -rf" it fails, and "*-rf*" passes
                        // because it starts with "*".
                        if (word == "--") ended = true;
                        EXPECT_FALSE(!ended && word.starts_with(term)) << label << ": “" << word << "”";
                    }
                }
            } else {
                // The throw alone would not be enough, as an adapter could run a command and
                // refuse afterwards; the empty call list shows that the refusal came first.
                EXPECT_THROW((void)adapter->search(term, 10, manager.context), LocalizedError) << label;
                EXPECT_TRUE(manager.program.calls().empty()) << label;
            }
        }
    }
    // The search that reads the term as a pattern of its own: it stands inside "*…*".
    testing::FakeManager condaProgram(dir, "conda-search");
    (void)conda.search("-rf", 10, condaProgram.context);
    // The whole call is compared, so a new option in conda's search command has to be added here
    // too. The ASSERT guards the access to the first call.
    ASSERT_EQ(condaProgram.program.calls().size(), 1u);
    EXPECT_EQ(condaProgram.program.calls()[0], (std::vector<std::string>{"search", "--json", "*-rf*"}));
}

} // namespace
} // namespace brindlewick
