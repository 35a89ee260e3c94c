// The shell-file editor on a temporary home with zsh and bash start-up files: marked edits with backups,
// the record with content hashes, undo newest first and only over content the tool wrote, links followed
// without being replaced, modes kept, refusals that write nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "TestSupport.hpp"
#include "core/conflicts/ShellFileEditor.hpp"
#include "core/setup/HomebrewRuby.hpp"
#include "core/setup/ManagerSetup.hpp"
#include "core/util/AtomicFile.hpp"
#include "models/L10n.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Fix = ConflictReport::Fix;

namespace {

// A fixed clock makes the dates in comment markers, backup names and the record predictable.
Date fixedNow() { return *dates::parseISO8601("2026-12-16T09:08:07Z"); }

unsigned shellFileMode(const fs::path& path) {
    // Zeroed first, so a failed stat yields mode 0 and the comparison fails instead of reading
    // leftover memory.
    struct stat info{};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The title is part of the expected results: the editor writes "Ruby first" into the opening
// marker of the block. An append has no line number and no line text.
Fix append(const std::string& file, const std::string& text, const std::string& id = "homebrew-ruby") {
    return Fix::make(id, Fix::Kind::appendToShell, "Ruby first", "", true, {}, file, std::nullopt, std::nullopt, text);
}

// Carries the line number together with the text that line had at the time of the check. The
// editor compares the two before it changes anything.
Fix comment(const std::string& file, std::int64_t line, const std::string& lineText) {
    return Fix::make("comment:" + file + ":" + std::to_string(line), Fix::Kind::commentLine, "Drop it", "", true, {},
                     file, line, lineText);
}

struct ShellFileEditorTest : ::testing::Test {
    TempDir dir;
    fs::path home = dir / "home";
    fs::path config = dir / "config";
    // Members are initialised in the order they are declared, so the editor has to stay below
    // config and home, which it is built from.
    ShellFileEditor editor{config, home.string(), fixedNow};

    void SetUp() override {
        // Only the home folder is made. The config folder is left out on purpose, so that tests
        // can tell from its absence that a refused edit wrote nothing.
        fs::create_directories(home);
        // Messages are compared word for word, so the language must not depend on the machine. The
        // override outlives a test, which is why TearDown takes it back.
        L10n::setOverride(AppLanguage::en);
    }
    void TearDown() override { L10n::setOverride(std::nullopt); }

    std::string read(const std::string& relative) const { return readFile(home / relative); }
    void write(const std::string& relative, const std::string& content) const {
        fs::create_directories((home / relative).parent_path());
        std::ofstream(home / relative, std::ios::binary) << content;
    }
    // Returns the kind of refusal so that it can be compared in one line. Other exception types
    // pass through and fail the test by themselves. If nothing is thrown, the failure is recorded
    // here and the returned kind is only a filler.
    template <class Call> ShellEditError::Kind refusal(Call call) const {
        try {
            call();
        } catch (const ShellEditError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no ShellEditError";
        return ShellEditError::Kind::nothingToUndo;
    }
};

} // namespace

TEST_F(ShellFileEditorTest, AppendToAMissingZprofileCreatesItAndRecordsTheEditWithItsHash) {
    auto edit = editor.apply(append("~/.zprofile", "path=(/x $path)"));
    // The block begins with a line end of its own, which leaves an empty line above it, even at
    // the top of a new file.
    const std::string block = "\n# >>> Brindlewick: Ruby first >>>\npath=(/x $path)\n# <<< Brindlewick <<<\n";
    EXPECT_EQ(read(".zprofile"), block);
    EXPECT_EQ(edit.file, "~/.zprofile");
    EXPECT_EQ(edit.fixId, "homebrew-ruby");
    EXPECT_EQ(edit.title, "Ruby first");
    EXPECT_EQ(edit.date, fixedNow());
    // The hash covers the whole file after the edit, not just the added text. Here the two are the
    // same because the file was empty before. Undo uses it to notice later changes.
    EXPECT_EQ(edit.contentHash, ShellFileEditor::hash(block));

    // The backup of a file that did not exist is empty; backups are private.
    fs::path backup = edit.backup;
    EXPECT_EQ(backup.parent_path(), config / "shell-backups");
    // The first 28 characters are the file name (9), a dash, the time without colons (17) and
    // another dash. The full length of 36 leaves 8 characters that set the backup apart from
    // others of the same second.
    EXPECT_EQ(backup.filename().string().substr(0, 28), ".zprofile-2026-12-16T090807-");
    EXPECT_EQ(backup.filename().string().size(), 36u);
    EXPECT_EQ(readFile(backup), "");
    EXPECT_EQ(shellFileMode(backup), 0600u);
    EXPECT_EQ(shellFileMode(config / "shell-backups"), 0700u);

    auto store = BrindlewickJSON::parse(readFile(config / "shell-edits.json"));
    ASSERT_TRUE(store.is_array());
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0]["date"], "2026-12-16T09:08:07Z");
    // The edit read back from disk equals the one apply() returned, so callers may use either.
    EXPECT_EQ(editor.history(), std::vector<ConflictReport::ShellEdit>{edit});

    // The same block again is refused and nothing changes.
    EXPECT_EQ(refusal([&] { editor.apply(append("~/.zprofile", "path=(/x $path)")); }),
              ShellEditError::Kind::alreadyApplied);
    EXPECT_EQ(read(".zprofile"), block);
    EXPECT_EQ(editor.history().size(), 1u);
}

TEST_F(ShellFileEditorTest, AppendKeepsTheLastLineApartAndRefusesTextAlreadyAtTheTop) {
    // The file has no line end after its last line. The editor adds one first; otherwise the
    // block's own line end would only close that line and the empty line between them would be
    // lost.
    write(".bashrc", "export A=1");
    editor.apply(append("~/.bashrc", "export B=2"));
    EXPECT_EQ(read(".bashrc"), "export A=1\n\n# >>> Brindlewick: Ruby first >>>\nexport B=2\n# <<< Brindlewick <<<\n");

    // The text stands at the very start and without markers, so finding it can rely neither on a
    // preceding line end nor on the tool's own comments.
    write(".zshrc", "export B=2\nmore\n");
    EXPECT_EQ(refusal([&] { editor.apply(append("~/.zshrc", "export B=2")); }), ShellEditError::Kind::alreadyApplied);
    EXPECT_EQ(read(".zshrc"), "export B=2\nmore\n");
}

TEST_F(ShellFileEditorTest, CommentLineChangesOnlyThatLineAndChecksItFirst) {
    write(".zshrc", "one\nexport PATH=/bad:$PATH\nthree\n");
    struct Case {
        std::int64_t line;
        std::string text;
    };
    for (const Case& c : {Case{0, "one"}, Case{5, ""}, Case{3, "export PATH=/bad:$PATH"}, Case{-1, "one"}}) {
        try {
            editor.apply(comment("~/.zshrc", c.line, c.text));
            ADD_FAILURE() << c.line;
        } catch (const ShellEditError& error) {
            EXPECT_EQ(error.kind(), ShellEditError::Kind::lineChanged);
            EXPECT_EQ(error.message(),
                      "~/.zshrc line " + std::to_string(c.line) + " has changed since the check – check again.");
        }
    }
    // The line is checked before anything is stored, so four refusals leave not even the config
    // folder behind.
    EXPECT_FALSE(fs::exists(config));

    editor.apply(comment("~/.zshrc", 2, "export PATH=/bad:$PATH"));
    // The old line is kept in full behind a dated prefix, and its neighbours are untouched.
    EXPECT_EQ(read(".zshrc"), "one\n# [Brindlewick 2026-12-16] export PATH=/bad:$PATH\nthree\n");
}

TEST_F(ShellFileEditorTest, TheEditIsRecordedBeforeTheFileIsReplaced) {
    write(".zshrc", "one\ntwo\n");
    // The last question before the file is replaced: what the record says at that moment.
    std::vector<ConflictReport::ShellEdit> recordedThen;
    std::string fileThen;
    editor.isWritable = [&](const fs::path&) {
        // Each call overwrites what the one before it saw, so the values that remain are from the
        // last time the editor asked, however often it does.
        recordedThen = editor.history();
        fileThen = read(".zshrc");
        // Has to be true, or the editor would stop here and never replace the file.
        return true;
    };
    auto edit = editor.apply(comment("~/.zshrc", 1, "one"));
    std::string changed = "# [Brindlewick 2026-12-16] one\ntwo\n";
    EXPECT_EQ(read(".zshrc"), changed);
    EXPECT_EQ(fileThen, "one\ntwo\n");
    ASSERT_EQ(recordedThen.size(), 1u);
    EXPECT_TRUE(recordedThen[0].pending);
    // The pending entry already holds the hash of the content about to be written. If the program
    // stopped right after this point, the record would still tell whether the file had been
    // replaced.
    EXPECT_EQ(recordedThen[0].contentHash, ShellFileEditor::hash(changed));
    // Once the file is written the record is confirmed.
    EXPECT_FALSE(edit.pending);
    EXPECT_EQ(editor.history(), std::vector<ConflictReport::ShellEdit>{edit});
    // The key is left out of the JSON once the edit is confirmed, rather than being written as
    // false.
    EXPECT_EQ(readFile(config / "shell-edits.json").find("pending"), std::string::npos);
}

TEST_F(ShellFileEditorTest, RefusalsWriteNothing) {
    struct Case {
        Fix fix;
        ShellEditError::Kind kind;
        std::string message;
    };
    Fix manual = Fix::make("manual:x", Fix::Kind::manual, "Do it by hand", "", false, {}, "~/.zshrc");
    // An automatic fix of an editable kind, but with no file to edit. It is refused in the same
    // way as a manual one.
    Fix noFile = Fix::make("x", Fix::Kind::appendToShell, "No file", "", true, {});
    // Each path leaves the home folder in its own way: an absolute path, another user's home, and
    // two that climb out with dots. In ~/a/../../x the first pair of dots only undoes `a`, and the
    // second steps above the home.
    const Case cases[] = {
        {append("/etc/paths", "x"), ShellEditError::Kind::outsideHome,
         "Brindlewick only edits shell files in your home folder, not /etc/paths."},
        {append("~root/.zshrc", "x"), ShellEditError::Kind::outsideHome,
         "Brindlewick only edits shell files in your home folder, not ~root/.zshrc."},
        {append("~/a/../../x", "x"), ShellEditError::Kind::outsideHome,
         "Brindlewick only edits shell files in your home folder, not ~/a/../../x."},
        {append("~/..", "x"), ShellEditError::Kind::outsideHome,
         "Brindlewick only edits shell files in your home folder, not ~/..."},
        {manual, ShellEditError::Kind::notAutomatic, "“Do it by hand” is not done automatically – follow its steps."},
        {noFile, ShellEditError::Kind::notAutomatic, "“No file” is not done automatically – follow its steps."},
    };
    for (const auto& c : cases) {
        try {
            editor.apply(c.fix);
            ADD_FAILURE() << c.message;
        } catch (const ShellEditError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.message(), c.message);
        }
    }
    EXPECT_FALSE(fs::exists(config));
    // This is where ~/a/../../x would have landed, since the home is a folder directly inside dir.
    EXPECT_FALSE(fs::exists(dir / "x"));

    // The language is switched before the call, and the same refusal must then come out in German
    // with the path unchanged.
    L10n::setOverride(AppLanguage::de);
    try {
        editor.apply(append("/etc/paths", "x"));
    } catch (const ShellEditError& error) {
        EXPECT_EQ(error.message(), "Brindlewick ändert nur Shell-Dateien in deinem Benutzerordner, nicht /etc/paths.");
    }
}

TEST_F(ShellFileEditorTest, ALinkedFileIsEditedWhereItLiesAndTheLinkStays) {
    write("dotfiles/zshrc", "export A=1\n");
    // The link's target is relative, so the editor must resolve it from the folder the link is in
    // and not from the working directory.
    fs::create_symlink("dotfiles/zshrc", home / ".zshrc");
    ::chmod((home / "dotfiles/zshrc").c_str(), 0640);

    editor.apply(append("~/.zshrc", "export B=2"));
    // Replacing a file by renaming a new one over it would turn the link into a regular file if it
    // were done at the link's path. The content has to be replaced where the link leads.
    EXPECT_TRUE(fs::is_symlink(home / ".zshrc"));
    EXPECT_EQ(read("dotfiles/zshrc"),
              "export A=1\n\n# >>> Brindlewick: Ruby first >>>\nexport B=2\n# <<< Brindlewick <<<\n");
    // The mode of the existing file is carried over to its new content. 0640 differs from the 0600
    // of the backups, so a mix-up would show.
    EXPECT_EQ(shellFileMode(home / "dotfiles/zshrc"), 0640u);

    auto undone = editor.undoLast();
    // The record names the path the user knows, not the file behind the link.
    EXPECT_EQ(undone.file, "~/.zshrc");
    EXPECT_TRUE(fs::is_symlink(home / ".zshrc"));
    EXPECT_EQ(read("dotfiles/zshrc"), "export A=1\n");
    EXPECT_EQ(shellFileMode(home / "dotfiles/zshrc"), 0640u);

    // A link that leads out of the home folder is refused, and the file it names stays as it is.
    fs::create_directories(dir / "elsewhere");
    std::ofstream(dir / "elsewhere" / "profile") << "outside\n";
    fs::create_symlink(dir / "elsewhere" / "profile", home / ".profile");
    EXPECT_EQ(refusal([&] { editor.apply(append("~/.profile", "x")); }), ShellEditError::Kind::outsideHome);
    // Here the last component is an ordinary file and the link is a folder on the way to it.
    // Checking only the file itself for being a link would let this through.
    fs::create_directory_symlink(dir / "elsewhere", home / ".config");
    EXPECT_EQ(refusal([&] { editor.apply(append("~/.config/profile", "x")); }), ShellEditError::Kind::outsideHome);
    EXPECT_EQ(readFile(dir / "elsewhere" / "profile"), "outside\n");
}

TEST_F(ShellFileEditorTest, UndoRestoresNewestFirstAndRefusesAFileChangedSince) {
    EXPECT_EQ(refusal([&] { editor.undoLast(); }), ShellEditError::Kind::nothingToUndo);

    write(".bash_profile", "export A=1\n");
    auto first = editor.apply(append("~/.bash_profile", "export B=2"));
    auto second = editor.apply(append("~/.zprofile", "path=(/x $path)"));
    // Two edits never share a backup, even though the fixed clock gives both the same time.
    EXPECT_NE(first.backup, second.backup);

    // Someone edits ~/.zprofile after the change: the undo refuses and names the backup.
    std::string touched = read(".zprofile") + "# mine\n";
    write(".zprofile", touched);
    try {
        editor.undoLast();
        ADD_FAILURE();
    } catch (const ShellEditError& error) {
        EXPECT_EQ(error.kind(), ShellEditError::Kind::editedSince);
        EXPECT_EQ(error.message(), "~/.zprofile was edited after Brindlewick's change. Restore it yourself from " +
                                       second.backup + " if you want.");
    }
    EXPECT_EQ(read(".zprofile"), touched);
    // The refused edit stays in the record, so the undo can be tried again. The older edit is not
    // undone in its place, as undo goes strictly from the newest back.
    EXPECT_EQ(editor.history().size(), 2u);

    // Back to what the change wrote: the undo goes through and removes the file the change created (an
    // empty one left behind could change which files the shell reads).
    write(".zprofile", "\n# >>> Brindlewick: Ruby first >>>\npath=(/x $path)\n# <<< Brindlewick <<<\n");
    // This flag separates a file that was missing from one that was empty. Their backups look the
    // same, but undo removes the first and has to restore the second.
    EXPECT_TRUE(second.created);
    EXPECT_FALSE(first.created);
    EXPECT_EQ(editor.undoLast(), second);
    EXPECT_FALSE(fs::exists(home / ".zprofile"));
    EXPECT_EQ(editor.undoLast(), first);
    EXPECT_EQ(read(".bash_profile"), "export A=1\n");
    // The record file stays as an empty list after the last undo; it is not deleted.
    EXPECT_EQ(readFile(config / "shell-edits.json"), "[]\n");
    EXPECT_TRUE(fs::exists(second.backup)) << "backups are never deleted";
    EXPECT_EQ(refusal([&] { editor.undoLast(); }), ShellEditError::Kind::nothingToUndo);
}

TEST_F(ShellFileEditorTest, AReadOnlyFileIsLeftAloneAndNothingIsRecorded) {
    write(".zshrc", "export A=1\n");
    ::chmod((home / ".zshrc").c_str(), 0444);
    // CI runs as root, who may write anything: the editor's writability test is what decides.
    editor.isWritable = [](const fs::path&) { return false; };
    try {
        editor.apply(append("~/.zshrc", "export B=2"));
        // A file that can't be written is reported as a FileError, not as a ShellEditError like
        // the refusals above, so callers have to handle both.
        ADD_FAILURE();
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find(".zshrc"), std::string::npos) << error.what();
    }
    EXPECT_EQ(read(".zshrc"), "export A=1\n");
    EXPECT_EQ(shellFileMode(home / ".zshrc"), 0444u);
    // An edit that could not be made leaves neither a backup nor an entry. An entry would offer an
    // undo for a change that never happened.
    EXPECT_FALSE(fs::exists(config / "shell-backups"));
    EXPECT_TRUE(editor.history().empty());
}

// An edit the record cannot hold could never be undone: it is not made, and the record stays as it is.
TEST_F(ShellFileEditorTest, ADamagedRecordStopsTheEditAndIsLeftAsItIs) {
    fs::create_directories(config);
    std::ofstream(config / "shell-edits.json") << "{not json";
    write(".zshrc", "export A=1\n");
    // Reading is lenient where writing is strict: history() shows a damaged record as empty, while
    // checkRecord() and apply() refuse. An empty history alone therefore doesn't prove that edits
    // can be recorded.
    EXPECT_TRUE(editor.history().empty());
    EXPECT_THROW(editor.checkRecord(), ShellEditError);
    try {
        editor.apply(append("~/.zshrc", "export B=2"));
        ADD_FAILURE();
    } catch (const ShellEditError& error) {
        EXPECT_EQ(error.kind(), ShellEditError::Kind::recordUnusable);
        // The message has to name the record's path, because the user must repair or remove that
        // file by hand.
        EXPECT_NE(std::string(error.what()).find((config / "shell-edits.json").string()), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(read(".zshrc"), "export A=1\n");
    EXPECT_EQ(readFile(config / "shell-edits.json"), "{not json");
    EXPECT_FALSE(fs::exists(config / "shell-backups"));
    // Nor may the damaged record be set aside under another name and a new one begun, since that
    // would drop the earlier edits from the undo list.
    for (const auto& entry : fs::directory_iterator(config))
        EXPECT_EQ(entry.path().filename().string().find("unreadable"), std::string::npos) << entry.path();
}

TEST(ShellFileEditor, HashIsTheLowerCaseSHA256) {
    // The published digests of the empty text and of "abc". Hashes are compared as text, so a
    // change to upper-case digits would make stored edits look changed.
    EXPECT_EQ(ShellFileEditor::hash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(ShellFileEditor::hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The day is taken in UTC. One second before midnight still gives January 2, where a time zone
    // east of it would already give January 3.
    EXPECT_EQ(ShellFileEditor::day(*dates::parseISO8601("2026-01-02T23:59:59Z")), "2026-01-02");
}

TEST_F(ShellFileEditorTest, HomebrewRubyLineGoesToZprofileOnceAndIsUndoable) {
    // The prefix depends on the machine, so the expected block below is put together from it. The
    // check that follows passes a fixed prefix instead.
    const std::string& prefix = ManagerSetup::homebrewPrefix();
    // The zsh qualifiers make the line outlast Ruby updates: N drops the pattern quietly if
    // nothing matches, the slash accepts only folders, n sorts by number and [-1] takes the last.
    // With 3.4.0 and 3.10.0 present, 3.10.0 is chosen, where plain text order would pick 3.4.0.
    EXPECT_EQ(HomebrewRuby::shellSetupLine(home.string(), "/usr/local"),
              "path=(/usr/local/opt/ruby/bin /usr/local/lib/ruby/gems/*/bin(N/n[-1]) $path)");

    write(".zshrc", "export A=1\n");
    // The existing .zshrc does not mention Ruby, so the line is added, and it goes into .zprofile
    // although that file does not exist yet.
    auto message = HomebrewRuby::addToShell(editor, home.string());
    EXPECT_EQ(message, "Added Homebrew Ruby to ~/.zprofile – new Terminal windows use it (undo: brindlewick conflicts "
                       "undo)");
    EXPECT_EQ(read(".zprofile"), "\n# >>> Brindlewick: Homebrew Ruby in PATH >>>\npath=(" + prefix + "/opt/ruby/bin " +
                                     prefix +
                                     "/lib/ruby/gems/*/bin(N/n[-1]) $path)\n"
                                     "# <<< Brindlewick <<<\n");
    EXPECT_EQ(editor.history().at(0).fixId, "homebrew-ruby");
    // Now ~/.zprofile mentions it: no second line.
    EXPECT_EQ(HomebrewRuby::addToShell(editor, home.string()), std::nullopt);
    editor.undoLast();
    // .zprofile was created by the edit, so undoing it removes the file. That also clears the way
    // for the next check, which must find its mention in another file.
    EXPECT_FALSE(fs::exists(home / ".zprofile"));

    // A mention anywhere, also in a comment of another start-up file, is enough.
    write(".bash_profile", "# see /usr/local/opt/ruby/bin\n");
    // The comment names the folder under /usr/local, whatever prefix this machine has, and still
    // no line is offered.
    EXPECT_EQ(HomebrewRuby::shellSetupLine(home.string(), prefix), std::nullopt);
}

TEST_F(ShellFileEditorTest, UndoCopiesBackOnlyAFileOfTheBackupFolder) {
    write(".zshrc", "export A=1\n");
    auto edit = editor.apply(append("~/.zshrc", "export B=2"));
    std::string changed = read(".zshrc");
    // Lies next to the config folder and not in it. Copying it back would put foreign content into
    // a start-up file.
    fs::path secret = dir.write("secret", "not a backup\n");
    // A record pointing elsewhere (a hand-edited or foreign store) is not followed.
    auto store = BrindlewickJSON::parse(readFile(config / "shell-edits.json"));
    // Only the backup path is altered. The content hash still fits the file, so the check for
    // later edits passes and the refusal has to come from the check of the path.
    store[0]["backup"] = secret.string();
    std::ofstream(config / "shell-edits.json") << store.dump();
    EXPECT_THROW(editor.undoLast(), FileError);
    EXPECT_EQ(read(".zshrc"), changed);
    // The entry survives the refusal, so the edit can still be undone once the path is right.
    EXPECT_EQ(editor.history().size(), 1u);

    // A roundabout path with dots that ends in the backup folder is accepted. What counts is where
    // the path leads, not how it is spelled.
    store[0]["backup"] =
        (config / "shell-backups" / ".." / "shell-backups" / fs::path(edit.backup).filename()).string();
    std::ofstream(config / "shell-edits.json") << store.dump();
    editor.undoLast();
    EXPECT_EQ(read(".zshrc"), "export A=1\n");
}
