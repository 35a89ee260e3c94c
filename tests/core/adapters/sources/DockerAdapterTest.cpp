/*
 * Checks how the rows printed by docker images become packages, and which docker commands are
 * built from those packages. One shared sample of rows feeds the parser directly and, through a
 * fake docker program, a whole scan. The packages parsed from it then serve for listing containers
 * and building removal commands. Tests that compare messages set a static language override first
 * and clear it at the end, so that no language leaks into the next test.
 */
#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "core/adapters/sources/DockerAdapter.hpp"
#include "core/process/ProcessError.hpp"
#include "models/L10n.hpp"

namespace brindlewick {
namespace {

namespace fs = std::filesystem;

using testing::FakeManager;
using testing::TempDir;
using Metadata = std::map<std::string, std::string>;
using Args = std::vector<std::string>;

// Six rows for four packages: the text that is not JSON and the row without an ID are dropped.
// Rows end in "\n" or "\r\n", and the last two share the ID fff.
const char* images =
    R"({"ID":"sha256:dangling","Repository":"<none>","Tag":"<none>","Size":"12MB","CreatedAt":"2024-01-02 03:04:05 +0100 CET","Digest":"<none>"})"
    "\n"
    R"({"ID":"abc123","Repository":"redis","Tag":"<none>","CreatedAt":"yesterday"})"
    "\r\n"
    "not json\n"
    R"({"Repository":"noid","Tag":"1"})"
    "\n"
    R"({"ID":"fff","Repository":"alpine","Tag":"3.19","Size":"7.4MB","Digest":"sha256:d1"})"
    "\n"
    R"({"ID":"fff","Repository":"Zed","Tag":"latest"})"
    "\n";

TEST(DockerAdapter, ParsesImagesIntoPackages) {
    auto packages = DockerAdapter::parse(images);
    std::vector<std::string> ids;
    // The id is built from repository:tag when both are known and from the image ID otherwise, so
    // redis without a tag becomes docker:abc123.
    for (const auto& package : packages) ids.push_back(package.id());
    // Byte order: upper case before lower case; the two tags of one image stay two packages.
    EXPECT_EQ(ids, (Args{"docker:Zed:latest", "docker:abc123", "docker:alpine:3.19", "docker:sha256:dangling"}));

    const auto& dangling = packages[3];
    EXPECT_EQ(dangling.name, "sha256:dangling");
    EXPECT_EQ(dangling.installedVersion, "–");
    EXPECT_EQ(dangling.description, "Size 12MB");
    // 03:04:05 at +0100 is 02:04:05 UTC, hence 1704161045.
    EXPECT_EQ(dangling.installedAt, Date(std::chrono::seconds(1704161045)));
    EXPECT_EQ(
        dangling.metadata,
        (Metadata{{"imageID", "sha256:dangling"}, {"size", "12MB"}, {"createdAt", "2024-01-02 03:04:05 +0100 CET"}}));

    const auto& untagged = packages[1];
    EXPECT_EQ(untagged.name, "redis");
    EXPECT_EQ(untagged.installedVersion, "–");
    // A missing Size gives no description and an unreadable CreatedAt no date, yet the row itself
    // is kept.
    EXPECT_EQ(untagged.description, std::nullopt);
    EXPECT_EQ(untagged.installedAt, std::nullopt);

    const auto& alpine = packages[2];
    EXPECT_EQ(alpine.name, "alpine");
    EXPECT_EQ(alpine.installedVersion, "3.19");
    EXPECT_EQ(alpine.metadata.at("digest"), "sha256:d1");
    EXPECT_FALSE(alpine.isOutdated);
    EXPECT_EQ(alpine.latestVersion, std::nullopt);
}

TEST(DockerAdapter, ReadsCreationTimes) {
    // A negative offset is added back: two and a half hours are 9000 seconds, so 1719791999
    // becomes 1719800999.
    EXPECT_EQ(DockerAdapter::createdDate("2024-06-30 23:59:59 -0230 NDT"), Date(std::chrono::seconds(1719800999)));
    EXPECT_EQ(DockerAdapter::createdDate("2024-06-30 23:59:59 +0000"), Date(std::chrono::seconds(1719791999)));
    EXPECT_EQ(DockerAdapter::createdDate("2024-06-30T23:59:59Z"), std::nullopt);
    EXPECT_EQ(DockerAdapter::createdDate("2024-13-30 23:59:59 +0000"), std::nullopt);
    EXPECT_EQ(DockerAdapter::createdDate(""), std::nullopt);
}

TEST(DockerAdapter, ScanNamesAStoppedDaemonAndPassesOtherFailuresOn) {
    TempDir dir;
    FakeManager fake(dir, "docker");
    DockerAdapter adapter;
    fake.program.on("images --format {{json .}}", {images});
    EXPECT_EQ(adapter.scan(fake.context).size(), 4u);

    L10n::setOverride(AppLanguage::de);
    // A fresh fake under the same name replaces the one that answered with images, so the next
    // scan meets the failure.
    fake.program = testing::FakeProgram(dir / "bin", "docker");
    fake.program.on("images --format {{json .}}",
                    {"", "Cannot connect to the Docker daemon at unix:///var/run/docker.sock.\n", 1});
    try {
        adapter.scan(fake.context);
        // Without this line a scan that returned normally would skip the catch block and pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const ProcessError& error) {
        EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput);
        EXPECT_EQ(error.detail(), "Docker läuft nicht – Docker Desktop starten (Code 1)");
    }
    L10n::setOverride(AppLanguage::en);
    fake.program = testing::FakeProgram(dir / "bin", "docker");
    fake.program.on("images --format {{json .}}", {"", "permission denied\n", 125});
    try {
        adapter.scan(fake.context);
        ADD_FAILURE() << "no error";
    } catch (const ProcessError& error) {
        // Any other failure keeps its own kind and exit code, so 125 arrives unchanged.
        EXPECT_EQ(error.kind(), ProcessError::Kind::nonZeroExit);
        EXPECT_EQ(error.number(), 125);
    }
    L10n::setOverride(std::nullopt);
}

TEST(DockerAdapter, RemovesImagesAfterListingTheirContainers) {
    TempDir dir;
    FakeManager fake(dir, "docker");
    DockerAdapter adapter;
    L10n::setOverride(AppLanguage::en);
    auto packages = DockerAdapter::parse(images);
    const auto& alpine = packages[2];

    // Containers are looked up by image ID, which also covers other tags of the same image; the
    // blank line in the answer yields no entry.
    fake.program.on("ps --all --filter ancestor=fff --format {{.Names}}", {"web\n\nworker\n"});
    EXPECT_EQ(adapter.dependents(alpine, fake.context), (Args{"container web", "container worker"}));
    fake.program = testing::FakeProgram(dir / "bin", "docker");
    fake.program.on("ps --all --filter ancestor=fff --format {{.Names}}", {"", "boom\n", 1});
    // A failed listing must throw, because an empty list would read as "no container uses this
    // image".
    EXPECT_THROW(adapter.dependents(alpine, fake.context), ProcessError);

    // Removal names the tag rather than the ID: fff also carries Zed:latest, which has to stay.
    // The "--" ends the options before the reference.
    EXPECT_EQ(adapter.uninstallArguments(alpine, false), (Args{"rmi", "--", "alpine:3.19"}));
    EXPECT_EQ(adapter.uninstallArguments(alpine, true), (Args{"rmi", "--force", "--", "alpine:3.19"}));
    EXPECT_EQ(adapter.updateBlockReason(alpine), "pull a newer image with docker pull alpine:3.19");
    EXPECT_TRUE(adapter.updateArguments(packages).empty());
    EXPECT_FALSE(adapter.supportsSearch() || adapter.supportsExactVersion() || adapter.supportsVersionList());
    EXPECT_EQ(adapter.switchVersionArguments(alpine, "3.20"), std::nullopt);
    EXPECT_EQ(adapter.reinstallArguments(alpine), std::nullopt);
    L10n::setOverride(std::nullopt);
}

} // namespace
} // namespace brindlewick
