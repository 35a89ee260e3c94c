/*
 * Checks the two ways of reading a small text file. readDocument returns the text, nullopt when
 * nothing is there, and throws FileError with a reason for anything it refuses. readUTF8 gives
 * nullopt in the refused cases instead of throwing.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestSupport.hpp"
#include "core/util/AtomicFile.hpp"
#include "core/util/TextFiles.hpp"
#include "models/L10n.hpp"

using namespace brindlewick;
using brindlewick::testing::TempDir;
namespace fs = std::filesystem;

namespace {

TEST(TextFiles, ReadDocumentReadsRegularFilesUpToTheLimit) {
    TempDir dir;
    fs::path file = dir.write("doc.toml", "a = 1\n");
    EXPECT_EQ(TextFiles::readDocument(file), "a = 1\n");
    // The limit is inclusive: the text is exactly 6 bytes long, so 6 reads it and 5, further down,
    // refuses it.
    EXPECT_EQ(TextFiles::readDocument(file, 6), "a = 1\n");
    fs::create_symlink(file, dir / "link.toml");
    EXPECT_EQ(TextFiles::readDocument(dir / "link.toml"), "a = 1\n");

    // Nothing there: no document, no error.
    EXPECT_EQ(TextFiles::readDocument(dir / "missing.toml"), std::nullopt);
    // A path that goes on below a regular file counts as missing, not as an error.
    EXPECT_EQ(TextFiles::readDocument(dir / "doc.toml/below"), std::nullopt);
    fs::create_symlink(dir / "nowhere", dir / "dangling.toml");
    EXPECT_EQ(TextFiles::readDocument(dir / "dangling.toml"), std::nullopt);

    // Anything else there is refused with the reason.
    L10n::setOverride(AppLanguage::en);
    fs::create_directories(dir / "folder.toml");
    // A plain blocking open of a pipe for reading waits for a writer, and none ever comes here; a
    // reader that did so would hang this test.
    ASSERT_EQ(::mkfifo((dir / "pipe.toml").c_str(), 0600), 0);
    dir.write("latin1.toml", "a = \"\xe9\"\n");
    const std::pair<fs::path, std::string> refused[] = {
        {dir / "folder.toml", "is a folder"},
        {dir / "pipe.toml", "not a regular file (a pipe, device or socket)"},
        {dir / "latin1.toml", "not UTF-8 text"},
    };
    for (const auto& [path, reason] : refused) {
        try {
            TextFiles::readDocument(path);
            ADD_FAILURE() << path;
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), "Could not access " + path.string() + ": " + reason);
        }
        EXPECT_EQ(TextFiles::readUTF8(path), std::nullopt) << path;
    }
    try {
        TextFiles::readDocument(file, 5);
        ADD_FAILURE() << "read past the limit";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "Could not access " + file.string() + ": larger than 5 bytes");
    }
    L10n::setOverride(std::nullopt);
    EXPECT_EQ(TextFiles::readUTF8(file, 5), std::nullopt);
    EXPECT_EQ(TextFiles::readUTF8(file), "a = 1\n");

    // A file larger than the default limit is not read whole.
    fs::path big = dir.write("big.yaml", std::string(FileLimit::metadata + 1, 'x'));
    EXPECT_THROW(TextFiles::readDocument(big), FileError);
    EXPECT_EQ(TextFiles::readUTF8(big), std::nullopt);
}

} // namespace
