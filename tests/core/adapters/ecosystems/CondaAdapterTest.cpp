/*
 * Follows the conda adapter from finding its program to building its command lines. A scan asks
 * conda for its environments, reads the records in their conda-meta folders, then runs a dry run
 * for each environment that has packages to learn newer versions. Parsing is tested on plain
 * strings and folders, and whatever needs a process runs against a fake conda that answers given
 * argument lines. The environment's prefix in a package's metadata links the halves: the scan
 * stores it, and updating and removing use it to reach the right environment.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include "../FakeManager.hpp"
#include "core/adapters/ecosystems/CondaAdapter.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {
namespace {

using testing::FakeManager;
using testing::TempDir;
using Args = std::vector<std::string>;
using Metadata = std::map<std::string, std::string>;
namespace fs = std::filesystem;

// Creates a stub and gives it the execute bit, so that it can pass for a program, then returns its
// path for comparison with what locate finds.
fs::path executable(const TempDir& dir, const fs::path& relative) {
    fs::path path = dir.write(relative, "#!/bin/sh\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// The home lies inside the temporary folder, so the fixed install folders below it can be filled
// by a test.
ExecutableLocator locatorFor(const TempDir& dir, const std::string& path) {
    return ExecutableLocator({{"PATH", path}, {"HOME", (dir / "home").string()}}, std::vector<std::string>{});
}

TEST(CondaLocate, NameFirstOnThePathFolderFirstInTheFixedFolders) {
    TempDir dir;
    CondaAdapter adapter;
    executable(dir, "early/mamba");
    fs::path conda = executable(dir, "late/conda");
    // On the PATH the name decides: conda is found in the later folder although mamba sits in the
    // earlier one.
    EXPECT_EQ(adapter.locate(locatorFor(dir, (dir / "early").string() + ":" + (dir / "late").string())), conda);

    TempDir other;
    EXPECT_EQ(adapter.locate(locatorFor(other, (other / "none").string())), std::nullopt);
    fs::path micromamba = executable(other, "home/.local/share/mamba/bin/micromamba");
    EXPECT_EQ(adapter.locate(locatorFor(other, (other / "none").string())), micromamba);
    executable(other, "home/mambaforge/bin/conda");
    fs::path mamba = executable(other, "home/miniforge3/condabin/mamba");
    // In the fixed folders the folder decides: miniforge3/condabin comes before mambaforge/bin, so
    // mamba is found there although conda is the preferred name. Both go ahead of the micromamba
    // found a moment ago.
    EXPECT_EQ(adapter.locate(locatorFor(other, (other / "none").string())), mamba);
    // Pins the number of fixed folders, so adding or removing one has to be matched here.
    EXPECT_EQ(CondaAdapter::installDirectories("/h").size(), 24u);
}

TEST(CondaEnvironments, NamesBaseOnceAndSkipsRepeatedPrefixes) {
    TempDir dir;
    fs::create_directories(dir / "root/envs/ml");
    fs::create_directories(dir / "plain");
    std::string root = (dir / "root").string(), plain = (dir / "plain").string();
    std::string ml = (dir / "root/envs/ml").string();
    auto listed = CondaAdapter::environments(R"({"envs": [")" + ml + R"(", ")" + root + R"(", ")" + ml + R"(", ")" +
                                             plain + R"("], "other": 1})");
    // The root counts as base because ml lies in its envs folder, although ml is listed first. The
    // second ml is dropped, the listed order stays, and plain, being in no envs folder, is named
    // by its whole path.
    EXPECT_EQ(listed, (std::vector<CondaAdapter::Environment>{{"ml", ml}, {"base", root}, {plain, plain}}));
    // A first prefix without an envs entry is the base; a later root keeps its prefix as name.
    EXPECT_EQ(CondaAdapter::environments(R"({"envs": [")" + plain + R"(", ")" + root + R"("]})"),
              (std::vector<CondaAdapter::Environment>{{"base", plain}, {root, root}}));
    EXPECT_TRUE(CondaAdapter::environments("not json").empty());
    EXPECT_TRUE(CondaAdapter::environments(R"({"envs": [1]})").empty());
}

TEST(CondaHistory, RequestedNamesFollowInstallAndRemoveLines) {
    std::string history = "==> 2024-01-01 <==\n"
                          "# cmd: conda install numpy\n"
                          "# install specs: [\"conda-forge::NumPy>=1.2\", 'scipy', \"pandas[version='>2']\"]\n"
                          "# update specs: ['requests ==2.31']\n"
                          "# neutered specs: ['flask']\n"
                          "# remove specs: [\"scipy\", \"requests\"]\n"
                          "# install specs: [\"requests\"]\n"
                          "# install specs: no bracket\n";
    // The lines apply in order. The first install adds numpy, scipy and pandas, stripped of
    // channel and version and in lower case; the update adds requests; the neutered line adds
    // nothing; the remove takes out scipy and requests; the next install brings requests back. The
    // line without a bracket changes nothing.
    EXPECT_EQ(CondaAdapter::requestedSpecs(history), (std::set<std::string>{"numpy", "pandas", "requests"}));
}

TEST(CondaChannel, NamesOfChannelFieldsAndAddresses) {
    // A package file and a platform folder at the end are cut off before the name is read, so
    // .../pkgs/main/osx-64/y.conda leaves pkgs/main. A host alone is no channel, and of a local
    // path the last remaining folder is the name.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"conda-forge", "conda-forge"},
        {"conda-forge/osx-arm64", "conda-forge"},
        {"https://conda.anaconda.org/conda-forge/osx-arm64/x-1.0.conda", "conda-forge"},
        {"https://repo.anaconda.com/pkgs/main/osx-64/y.conda", "pkgs/main"},
        {"https://host/bioconda", "bioconda"},
        {"https://host", std::nullopt},
        {"file:///srv/chan/osx-64/z.conda", "chan"},
        {"/", std::nullopt},
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(CondaAdapter::channelName(source), expected) << source.value_or("-");
}

// A conda-meta folder: records by file name, and the history.
void writeRecord(const TempDir& dir, const fs::path& prefix, const std::string& file, const std::string& json) {
    // The file name carries no meaning for the scan: name and version are read from the JSON
    // inside.
    dir.write(prefix / "conda-meta" / file, json);
}

TEST(CondaPackages, RecordsBecomePackagesWithReasonsChannelsAndLicences) {
    TempDir dir;
    fs::path prefix = dir / "root/envs/data";
    // Has no requested_spec of its own, so it can be explicit only through the history, where it
    // is spelled NumPy; the comparison ignores case.
    writeRecord(
        dir, prefix, "numpy-1.26.json",
        R"({"name":"numpy","version":"1.26.4","build":"py312","channel":"https://conda.anaconda.org/conda-forge/osx-arm64","license":"BSD-3-Clause","files":["a"]})");
    // An empty requested_spec counts as none, which makes this a dependency.
    writeRecord(
        dir, prefix, "Zlib-1.json",
        R"({"name":"Zlib","version":"1.3","channel":"","url":"https://repo.anaconda.com/pkgs/main/z.conda","license":"","requested_spec":""})");
    // Missing from the history, yet explicit because its own record says it was requested.
    writeRecord(dir, prefix, "pip.json", R"({"name":"pip","version":"24.0","requested_spec":"pip"})");
    // This record without a version, the broken JSON after it and the text file are skipped
    // without failing the environment, which leaves three packages.
    writeRecord(dir, prefix, "noversion.json", R"({"name":"broken"})");
    writeRecord(dir, prefix, "garbage.json", "{");
    dir.write(prefix / "conda-meta/history", "# install specs: [\"NumPy\"]\n");
    dir.write(prefix / "conda-meta/notes.txt", "{}");

    auto packages = CondaAdapter::packages({"data", prefix.string()});
    ASSERT_EQ(packages.size(), 3u);
    // Packages are ordered without regard to case: numpy, pip, Zlib. Plain byte order would put
    // the capital Z first.
    const auto& numpy = packages[0];
    // The identifier joins environment and package, so the same package in two environments stays
    // two entries.
    EXPECT_EQ(numpy.id(), "conda:data/numpy");
    EXPECT_EQ(numpy.name, "numpy (data)");
    EXPECT_EQ(numpy.installedVersion, "1.26.4");
    EXPECT_EQ(numpy.installReason, ManagedPackage::InstallReason::explicit_);
    EXPECT_EQ(numpy.homepage, "https://anaconda.org/conda-forge/numpy");
    EXPECT_FALSE(numpy.requiresPrivileges);
    EXPECT_EQ(numpy.metadata, (Metadata{{"environment", "data"},
                                        {"prefix", prefix.string()},
                                        {"package", "numpy"},
                                        {"build", "py312"},
                                        {"channel", "conda-forge"},
                                        {"license", "BSD-3-Clause"},
                                        {"record", (prefix / "conda-meta/numpy-1.26.json").string()}}));
    EXPECT_EQ(packages[1].name, "pip (data)");
    EXPECT_EQ(packages[1].installReason, ManagedPackage::InstallReason::explicit_);
    // An empty channel is the channel: no name, no address used; the homepage falls back.
    EXPECT_EQ(packages[2].name, "Zlib (data)");
    EXPECT_EQ(packages[2].installReason, ManagedPackage::InstallReason::dependency);
    EXPECT_EQ(packages[2].homepage, "https://anaconda.org/conda-forge/Zlib");
    // Values that are empty in the record are left out of the metadata, not stored as empty
    // strings.
    EXPECT_EQ(packages[2].metadata.count("channel"), 0u);
    EXPECT_EQ(packages[2].metadata.count("license"), 0u);

    // Outside an envs folder the name carries the prefix's last folder.
    auto outside = CondaAdapter::record(R"({"name":"x","version":"1"})", {"/opt/tools/env", "/opt/tools/env"}, {},
                                        false, std::nullopt);
    ASSERT_TRUE(outside);
    // The whole prefix stands in for an environment name, so the identifier has several slashes
    // and the package is what follows the last one.
    EXPECT_EQ(outside->identifier(), "/opt/tools/env/x");
    EXPECT_EQ(outside->name, "x (env)");
    // Follows from the false passed as fourth argument; numpy above, in a folder the test created,
    // needs no privileges.
    EXPECT_TRUE(outside->requiresPrivileges);
    EXPECT_EQ(outside->metadata.count("record"), 0u);
    // A folder that does not exist counts as an environment without packages, not as an error.
    EXPECT_TRUE(CondaAdapter::packages({"gone", (dir / "missing").string()}).empty());
}

// Three environments for scan tests: base with two packages, data with one, and one that has a
// conda-meta folder but no records. The temporary folder comes first because the fake and the
// paths are built from it.
struct CondaScan {
    TempDir dir;
    FakeManager conda{dir, "conda"};
    fs::path base = dir / "root";
    fs::path data = dir / "root/envs/data";
    fs::path empty = dir / "root/envs/empty";

    CondaScan() {
        writeRecord(dir, base, "python.json", R"({"name":"python","version":"3.12.1"})");
        writeRecord(dir, base, "conda.json", R"({"name":"conda","version":"24.1.0","requested_spec":"conda"})");
        writeRecord(dir, data, "numpy.json", R"({"name":"numpy","version":"1.26.4"})");
        fs::create_directories(empty / "conda-meta");
        // No environment is labelled in conda's answer; the first prefix becomes base because the
        // other two lie in its envs folder.
        conda.program.on("env list --json", {R"({"envs":[")" + base.string() + R"(",")" + data.string() + R"(",")" +
                                             empty.string() + R"("]})"});
    }
    // The argument line the fake has to recognise, word for word. Changing the flags in the
    // adapter means changing them here as well.
    std::string dryRun(const fs::path& prefix) {
        return "update -p " + prefix.string() + " --all --dry-run --json --yes";
    }
};

// What conda answers a dry run when there is nothing to update.
const char* nothingToUpdate = R"({"message":"All requested packages already installed.","success":true})";

// Three calls are expected in all: the list of environments and one dry run each for base and
// data.
TEST(CondaScanTest, NewestVersionsFromEachEnvironmentsDryRun) {
    CondaScan scan;
    // The dry run for base also links openssl, for which there is no record; it must not turn into
    // a package, so the count stays at three.
    scan.conda.program
        .on(scan.dryRun(scan.base),
            {R"({"actions":{"LINK":[{"name":"python","version":"3.12.1"},{"name":"conda","version":"23.0"},)"
             R"({"name":"openssl","version":"3.2"},{"name":"conda","version":"99"}]}})"})
        .on(scan.dryRun(scan.data), {R"({"error":"solver failed"})", "", 1});
    // The environment whose solve failed leaves the scan not checked, with conda's error; the other
    // environment's newest versions stay.
    auto [packages, warning] = testing::scanOutcome(CondaAdapter(), scan.conda.context);
    // The exit code is 1 and the error stream is empty, so the reason comes from the error key in
    // conda's JSON output.
    EXPECT_EQ(warning, "conda update --all --dry-run --json: solver failed");
    ASSERT_EQ(packages.size(), 3u);
    EXPECT_EQ(packages[0].identifier(), "base/conda");
    EXPECT_EQ(packages[0].latestVersion, "23.0"); // the first entry of a name wins; a downgrade is outdated too
    EXPECT_TRUE(packages[0].isOutdated);
    EXPECT_EQ(packages[1].identifier(), "base/python");
    EXPECT_EQ(packages[1].latestVersion, "3.12.1");
    // The dry run links python at the version already installed: the newest version is known, but
    // nothing is outdated.
    EXPECT_FALSE(packages[1].isOutdated);
    EXPECT_EQ(packages[2].identifier(), "data/numpy");
    // Without a usable dry run the newest version stays unset instead of being set to the
    // installed one.
    EXPECT_EQ(packages[2].latestVersion, std::nullopt);
    // No dry run for the environment without packages.
    EXPECT_EQ(scan.conda.program.calls().size(), 3u);
}

TEST(CondaScanTest, AFailingDryRunKeepsThePackagesAndIsReported) {
    CondaScan scan;
    scan.conda.program.on(scan.dryRun(scan.base), {nothingToUpdate})
        .on(scan.dryRun(scan.data), {"", "CondaError: boom\n", 2});
    // Caught by hand rather than with EXPECT_THROW, because the error carries the packages that
    // were read before the failure and they are checked too.
    try {
        CondaAdapter().scan(scan.conda.context);
        FAIL() << "expected a partial scan";
    } catch (const PartialScanError& partial) {
        // The packages of the failing environment are included, as their records were read from
        // disk.
        EXPECT_EQ(partial.packages().size(), 3u);
        EXPECT_NE(std::string(partial.what()).find("boom"), std::string::npos) << partial.what();
    }
    TempDir dir;
    FakeManager broken(dir, "conda");
    broken.program.on("env list --json", {"", "no", 1});
    // Without the list of environments there is nothing to keep, so the process error itself comes
    // through instead of a partial result.
    EXPECT_THROW(CondaAdapter().scan(broken.context), ProcessError);
}

// A dry run's answer that cannot be read (no JSON, another document, an error instead of the actions) leaves
// the packages not checked, named in the warning; conda's answer that there is nothing to update, and one whose
// actions link nothing newer, leave them current.
TEST(CondaScanTest, DryRunAnswersThatCannotBeReadAreNotChecked) {
    struct Case {
        std::string label;
        testing::FakeResponse answer;
        std::string warned; // empty: checked, nothing outdated
    };
    // An answer counts as checked when it has readable actions or is conda's message that all is
    // installed. Success alone is not enough, nor is an exit code of 0, which all but the case
    // labelled error have. The expected texts are parts of the warning.
    const Case cases[] = {
        {"nothing to update", {nothingToUpdate}, ""},
        {"actions without LINK", {R"({"actions":{"FETCH":[],"PREFIX":"/x"},"dry_run":true,"success":true})"}, ""},
        {"page of HTML",
         {"<html><body>502 Bad Gateway</body></html>\n"},
         "Unexpected output from `conda update --all --dry-run --json`: The data could not be read: not valid JSON"},
        {"no output", {""}, "not valid JSON"},
        {"empty document", {"{}"}, "missing key “actions”"},
        {"unsuccessful", {R"({"success":false,"solver_problems":["nothing provides x"]})"}, "missing key “actions”"},
        {"error",
         {R"({"error":"CondaHTTPError: HTTP 000 CONNECTION FAILED\nfor url <https://conda.anaconda.org>",)"
          R"("exception_name":"CondaHTTPError"})",
          "", 1},
         "conda update --all --dry-run --json: CondaHTTPError: HTTP 000 CONNECTION FAILED"},
        {"LINK of another shape", {R"({"actions":{"LINK":"numpy-2.0"},"success":true})"}, "“LINK”"},
        {"LINK entry without version", {R"({"actions":{"LINK":[{"name":"numpy"}]},"success":true})"}, "“version”"},
    };
    // The expected warnings are in English, so the language is fixed for the whole table.
    L10n::setOverride(AppLanguage::en);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CondaScan scan;
        // The base environment answers properly in every case, so a warning can come only from
        // data.
        scan.conda.program.on(scan.dryRun(scan.base), {nothingToUpdate}).on(scan.dryRun(scan.data), c.answer);
        auto [packages, warning] = testing::scanOutcome(CondaAdapter(), scan.conda.context);
        ASSERT_EQ(packages.size(), 3u);
        // Packages are ordered by environment and name, so the two of base come first and numpy is
        // third.
        EXPECT_EQ(packages[2].identifier(), "data/numpy");
        EXPECT_FALSE(packages[2].isOutdated);
        testing::expectWarningHolding(warning, c.warned);
        if (c.warned.empty()) {
            // Even a readable answer leaves this unset when it links nothing for numpy. The
            // warning, not the missing version, is what tells checked from not checked.
            EXPECT_EQ(packages[2].latestVersion, std::nullopt);
        } else {
            // The conda error in the table has a line break in it; the warning keeps its first
            // line only.
            EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
        }
    }
    L10n::setOverride(std::nullopt);
}

// Builds a package by hand, so that metadata keys can be left out and the fallback to the
// identifier is tested.
ManagedPackage condaPackage(const std::string& identifier, Metadata metadata,
                            ManagedPackage::InstallReason reason = ManagedPackage::InstallReason::explicit_) {
    return ManagedPackage(ManagerKind::conda, identifier, std::nullopt, "1.0", std::nullopt, false,
                          ManagedPackage::PinState::unpinned, reason, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, false, std::move(metadata));
}

TEST(CondaArguments, EveryActionTargetsItsEnvironment) {
    CondaAdapter adapter;
    auto numpy = condaPackage("base/numpy", {{"prefix", "/c"}, {"package", "numpy"}, {"environment", "base"}});
    auto scipy = condaPackage("ml/scipy", {{"prefix", "/c/envs/ml"}, {"package", "scipy"}});
    auto pandas = condaPackage("base/pandas", {{"prefix", "/c"}});
    // Packages are grouped by prefix into one command per environment, so numpy and pandas share
    // the call for /c. The metadata of pandas lacks its package name, which is then taken from the
    // identifier after the slash.
    EXPECT_EQ(wordsOf(adapter.updateArguments({numpy, scipy, pandas})),
              (std::vector<Args>{{"update", "-p", "/c", "--yes", "numpy", "pandas"},
                                 {"update", "-p", "/c/envs/ml", "--yes", "scipy"}}));
    EXPECT_TRUE(adapter.updateArguments({}).empty());

    auto outside = condaPackage("/opt/env/x", {{"prefix", "/opt/env"}});
    // The identifier is split at its last slash, which leaves x as the package.
    EXPECT_EQ(adapter.uninstallArguments(outside, true), (Args{"remove", "-p", "/opt/env", "--yes", "x"}));
    // Without a prefix the environment is addressed by the name in the identifier, with -n instead
    // of -p.
    EXPECT_EQ(adapter.uninstallArguments(condaPackage("ml/y", {}), false), (Args{"remove", "-n", "ml", "--yes", "y"}));

    Packfile::Entry entry{ManagerKind::conda, "base/numpy", "numpy", "1.26.4", std::nullopt};
    // With true the recorded version is pinned with ==; with false, below, it is left out and
    // conda chooses.
    EXPECT_EQ(adapter.installArguments(entry, true), (Args{"install", "-n", "base", "--yes", "numpy==1.26.4"}));
    EXPECT_EQ(adapter.installArguments(entry, false), (Args{"install", "-n", "base", "--yes", "numpy"}));
    // An environment named by its folder: only a folder that is a conda environment.
    TempDir dir;
    // The conda-meta folder is what makes a folder count as an environment; without it the install
    // below would be refused.
    fs::create_directories(dir / "env/conda-meta");
    entry.identifier = (dir / "env/tool").string();
    // With no version recorded, asking for the exact one adds no == to the name.
    entry.version.reset();
    EXPECT_EQ(adapter.installArguments(entry, true), (Args{"install", "-p", (dir / "env").string(), "--yes", "tool"}));
    // Refused are a path that is no conda environment, one containing .. although it leads to the
    // valid folder, and one that does not exist.
    for (const std::string& elsewhere : std::vector<std::string>{"/etc/passwd/tool", (dir / "env/../env/tool").string(),
                                                                 (dir / "none/tool").string()}) {
        entry.identifier = elsewhere;
        EXPECT_THROW(adapter.installArguments(entry, true), LocalizedError) << elsewhere;
    }
    entry.identifier = "bare";
    // An identifier without a slash names a package of the base environment.
    EXPECT_EQ(adapter.installArguments(entry, false), (Args{"install", "-n", "base", "--yes", "bare"}));
    // An installed package is reached by its stored prefix, whereas an entry from a pack file has
    // just the identifier to go by.
    EXPECT_EQ(adapter.switchVersionArguments(scipy, "1.11.0"),
              (Args{"install", "-p", "/c/envs/ml", "--yes", "scipy==1.11.0"}));

    EXPECT_TRUE(adapter.cleanupArguments(true).empty());
    EXPECT_EQ(wordsOf(adapter.cleanupArguments(false)), (std::vector<Args>{{"clean", "--all", "--yes"}}));
    EXPECT_EQ(adapter.cleanupPrivilege({condaPackage("base/x", {})}), PrivilegeRequirement::none);
    // The file name of the program decides: micromamba updates itself, mamba and conda are updated
    // as packages of base, and an unknown name is treated as conda.
    for (const auto& [program, expected] :
         std::vector<std::pair<std::string, Args>>{{"/x/micromamba", {"self-update"}},
                                                   {"/x/mamba", {"update", "-n", "base", "--yes", "mamba"}},
                                                   {"/x/conda", {"update", "-n", "base", "--yes", "conda"}},
                                                   {"/x/other", {"update", "-n", "base", "--yes", "conda"}}}) {
        auto update = adapter.toolUpdate(program);
        ASSERT_TRUE(update);
        EXPECT_EQ(update->arguments, expected);
        EXPECT_EQ(update->privilege, PrivilegeRequirement::none);
    }
}

TEST(CondaArguments, CondasOwnPackagesOfTheBaseAreNotUpdatedOneByOne) {
    L10n::setOverride(AppLanguage::en);
    CondaAdapter adapter;
    auto dependency = ManagedPackage::InstallReason::dependency;
    // Blocked because three things meet: the base environment, a package that belongs to conda,
    // and one installed as a dependency. The two checks further down each change one of them and
    // the block is gone.
    auto python = condaPackage("base/python", {{"environment", "base"}, {"package", "python"}}, dependency);
    ASSERT_TRUE(adapter.updateBlockReason(python));
    EXPECT_EQ(*adapter.updateBlockReason(python), "part of conda itself – update it with Update Package Managers");
    EXPECT_FALSE(
        adapter.updateBlockReason(condaPackage("base/python", {{"environment", "base"}, {"package", "python"}})));
    EXPECT_FALSE(adapter.updateBlockReason(
        condaPackage("ml/python", {{"environment", "ml"}, {"package", "python"}}, dependency)));
    // The block concerns single updates; removing the package is judged separately.
    EXPECT_FALSE(adapter.uninstallBlockReason(python));
    // A name starting with a dash would be read by conda as options instead of a package.
    EXPECT_TRUE(adapter.uninstallBlockReason(condaPackage("base/-rf", {})));
}

TEST(CondaSearchTest, NewestVersionPerNameExactMatchFirstThenShorterNames) {
    TempDir dir;
    FakeManager conda(dir, "conda");
    // The query is wrapped in stars so that conda matches parts of names. The answer includes an
    // entry whose name is a number and a key that holds no list; both are passed over.
    conda.program.on(
        "search --json *numpy*",
        {R"({"numpy-financial":[{"name":"numpy-financial","version":"1.0"}],)"
         R"("numpy":[{"name":"numpy","version":"1.9"},{"name":"numpy","version":"1.26.4"},{"name":"numpy","version":"1.10"}],)"
         R"("numpyro":[{"name":"numpyro","version":"0.13"}, {"name":1}], "x": 3})"});
    CondaAdapter adapter;
    // The spaces around the query are trimmed before it reaches conda. The limit applies after
    // sorting: numpy matches exactly, numpyro is shorter than numpy-financial, so the latter falls
    // out although conda listed it first.
    auto hits = adapter.search("  numpy\t", 2, conda.context);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].id(), "conda:base/numpy");
    // Versions are compared part by part as numbers: 26 beats 10 and 9, whereas plain text order
    // would pick 1.9. The position in the list does not decide either.
    EXPECT_EQ(hits[0].version, "1.26.4");
    EXPECT_EQ(hits[0].homepage, "https://anaconda.org/conda-forge/numpy");
    EXPECT_TRUE(hits[0].supportsExactVersion);
    EXPECT_EQ(hits[1].name, "numpyro");
    EXPECT_TRUE(adapter.search("two words", 10, conda.context).empty());
    EXPECT_TRUE(adapter.search("  ", 10, conda.context).empty());
    // A query with a space inside and a blank one are answered without starting conda, so the
    // count stays at one.
    EXPECT_EQ(conda.program.calls().size(), 1u);

    // Results can also arrive as a list under result and pkgs instead of keyed by name; both
    // shapes are read.
    conda.program.on("search --json *zz*", {R"({"result":{"pkgs":[]}})"});
    EXPECT_TRUE(adapter.search("zz", 10, conda.context).empty());
    EXPECT_EQ(CondaAdapter::parseSearch(R"({"result":{"pkgs":[{"name":"a","version":"1"}]}})"),
              (std::vector<std::pair<std::string, std::string>>{{"a", "1"}}));
}

TEST(CondaVersionsTest, DistinctVersionsOfExactlyThatNameNewestFirst) {
    TempDir dir;
    FakeManager conda(dir, "conda");
    // No stars here, since the versions of one exact name are wanted.
    conda.program.on(
        "search --json numpy",
        {R"({"numpy":[{"name":"numpy","version":"1.9"},{"name":"numpy","version":"1.26.4"},)"
         R"({"name":"numpy","version":"1.26.4"},{"name":"NumPy","version":"9"},{"name":"numpy","version":"2.0.0rc1"}]})"});
    auto installed = condaPackage("ml/numpy", {{"package", "numpy"}});
    installed.installedVersion = "1.26.4";
    auto catalog = CondaAdapter().versions("ml/numpy", &installed, conda.context);
    // Five entries leave three versions: 1.26.4 appears twice, and NumPy with a capital N is not
    // the name asked for, so its version 9 is ignored.
    ASSERT_EQ(catalog.versions.size(), 3u);
    EXPECT_EQ(catalog.versions[0].version, "2.0.0rc1");
    EXPECT_TRUE(catalog.versions[0].isPrerelease);
    EXPECT_EQ(catalog.versions[1].version, "1.26.4");
    EXPECT_TRUE(catalog.versions[1].isInstalled && catalog.versions[1].isActive);
    EXPECT_FALSE(catalog.versions[2].isInstalled);
    // The newest version is also the latest here, although it is a release candidate.
    EXPECT_EQ(catalog.latest, "2.0.0rc1");
    EXPECT_TRUE(catalog.note);
}

TEST(CondaDetails, RecordWithoutFileListsAndTheDependentsThatGoAlong) {
    TempDir dir;
    fs::path prefix = dir / "root/envs/ml";
    // The files, paths_data and link keys are there to be dropped: the details show the rest of
    // the record.
    writeRecord(
        dir, prefix, "numpy.json",
        R"({"name":"numpy","version":"1.26.4","depends":["python >=3.9"],"files":["x"],"paths_data":{},"link":{}})");
    // Needs numpy directly, with a version range after the name that must be cut off before
    // comparing. The next record needs scipy and so depends on numpy indirectly.
    writeRecord(dir, prefix, "scipy.json",
                R"({"name":"scipy","version":"1.11","depends":["numpy >=1.22,<2","python"]})");
    writeRecord(dir, prefix, "sklearn.json", R"({"name":"scikit-learn","version":"1.4","depends":["scipy"]})");
    writeRecord(dir, prefix, "other.json", R"({"name":"requests","version":"2","depends":["python"]})");
    auto packages = CondaAdapter::packages({"ml", prefix.string()});
    auto numpy =
        *std::find_if(packages.begin(), packages.end(), [](const auto& p) { return p.identifier() == "ml/numpy"; });

    CondaAdapter adapter;
    // An empty context is enough, because details and dependents are read from the records without
    // running conda.
    ManagerContext context;
    auto sections = adapter.nativeDetails(numpy, context);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, "conda-meta");
    EXPECT_EQ(sections[0].source, (prefix / "conda-meta/numpy.json").string());
    // Two spaces of indentation and sorted keys: depends comes first although the record starts
    // with name.
    EXPECT_EQ(sections[0].text,
              "{\n  \"depends\": [\n    \"python >=3.9\"\n  ],\n  \"name\": \"numpy\",\n  \"version\": \"1.26.4\"\n}");
    EXPECT_EQ(adapter.usageHints(numpy, "/x").installMarker, prefix / "conda-meta/numpy.json");

    // Dependents are followed through the chain: scikit-learn is included because it needs scipy.
    // The requests package needs python alone and stays out. The names carry the environment, as
    // in the package list.
    EXPECT_EQ(adapter.dependents(numpy, context), (std::vector<std::string>{"scikit-learn (ml)", "scipy (ml)"}));
    fs::remove(prefix / "conda-meta/numpy.json");
    // The package still points to its record, but the file is gone: no details, and no error.
    EXPECT_TRUE(adapter.nativeDetails(numpy, context).empty());
    fs::remove_all(prefix / "conda-meta");
    // With the whole folder gone the question cannot be answered. An empty list would say that
    // nothing depends on numpy, so an error is thrown instead.
    EXPECT_THROW(adapter.dependents(numpy, context), LocalizedError);
}

} // namespace
} // namespace brindlewick
