/*
 * Sets up, removes and reports on the launchd job that runs the regular check. enable() writes the
 * property list built by propertyList() and hands it to launchd, disable() takes both back, and
 * status() reads the schedule and arguments from that same file, so the keys written and read must
 * stay in step. The folders are resolved once in the constructor and shared by all methods.
 * trimLog() works on the log that the job's output goes to.
 */
#include "core/background/BackgroundAgent.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Context.hpp"
#include "core/background/UpdateCheck.hpp"
#include "core/inventory/PropertyListFile.hpp"
#include "core/macos/LaunchControl.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/util/AtomicFile.hpp"
#include "core/util/FileDescriptor.hpp"
#include "core/util/FolderCreation.hpp"
#include "core/util/HomePaths.hpp"
#include "core/util/PropertyListLibrary.hpp"
#include "core/util/TextFiles.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

BackgroundError BackgroundError::invalidTime(const std::string& text) {
    // The text is what the user typed; escaping keeps invisible characters from reaching the
    // terminal and makes them visible in the message.
    std::string shown = text::withInvisiblesEscaped(text);
    return BackgroundError(
        Kind::invalidTime, "\xE2\x80\x9C" + shown + "\xE2\x80\x9D is not a time \xE2\x80\x93 use HH:MM, e.g. 09:30.",
        "\xE2\x80\x9E" + shown + "\xE2\x80\x9C ist keine Uhrzeit \xE2\x80\x93 bitte HH:MM, z. B. 09:30.");
}

BackgroundError BackgroundError::launchctl(const std::string& message) {
    return BackgroundError(Kind::launchctl, "launchd did not accept the job: " + message,
                           "launchd hat den Auftrag nicht angenommen: " + message);
}

BackgroundError BackgroundError::unsuitableValue(const std::string& what) {
    return BackgroundError(Kind::unsuitableValue,
                           "The background check was not set up: " + what +
                               " holds a control character or is not valid UTF-8, which its property list cannot "
                               "carry.",
                           "Die Hintergrundprüfung wurde nicht eingerichtet: " + what +
                               " enthält ein Steuerzeichen oder ist kein gültiges UTF-8, was ihre Property-List "
                               "nicht aufnehmen kann.");
}

namespace {

// An empty variable counts as unset. A relative value is joined to the working directory:
// "logs/../agents" in /tmp becomes /tmp/agents. Normalizing works on the text alone and does not
// touch the disk.
fs::path folderFrom(const Context& context, const char* variable, const fs::path& fallback) {
    if (auto value = context.environment.nonEmpty(variable)) {
        fs::path folder = expandTilde(*value, context.homeDirectory);
        if (folder.is_relative()) folder = context.workingDirectory / folder;
        return folder.lexically_normal();
    }
    return fallback;
}

// A whole number written in decimal digits only (no sign, no blank) within [0, highest].
std::optional<int> smallNumber(const std::string& piece, int highest) {
    if (piece.empty()) return std::nullopt;
    int value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit, so a long input cannot overflow: with a highest of 23,
        // "99999999999" stops at 99. Leading zeros are accepted, and "09" gives 9.
        if (value > highest) return std::nullopt;
    }
    return value;
}

// Owns a property-list node and frees it.
struct Node {
    plist_t node;
    ~Node() { plist_free(node); }
};

} // namespace

// Keeps a pointer to the context, which must outlive the agent. Any non-empty value of
// BRINDLEWICK_NO_LAUNCHCTL, even "0", turns launchctl off.
BackgroundAgent::BackgroundAgent(const Context& context)
    : context_(&context), directory_(folderFrom(context, "BRINDLEWICK_LAUNCHAGENTS_DIR",
                                                context.homeDirectory / "Library" / "LaunchAgents")),
      logDirectory_(
          folderFrom(context, "BRINDLEWICK_LOG_DIR", context.homeDirectory / "Library" / "Logs" / "Brindlewick")),
      usesLaunchctl_(!context.environment.nonEmpty("BRINDLEWICK_NO_LAUNCHCTL")) {}

fs::path BackgroundAgent::plistURL() const { return directory_ / (std::string(label) + ".plist"); }

fs::path BackgroundAgent::logURL() const { return logDirectory_ / "check.log"; }

// The hour may stand alone: "9" gives 9:00, "09:30" gives 9:30 and "9:5" gives 9:05. "24:00" is
// refused, since the hour ends at 23.
std::pair<int, int> BackgroundAgent::parseTime(const std::string& text) {
    std::vector<std::string> pieces = text::split(text, ":");
    if (pieces.empty() || pieces.size() > 2 || pieces[0].empty()) throw BackgroundError::invalidTime(text);
    auto hour = smallNumber(pieces[0], 23);
    if (!hour) throw BackgroundError::invalidTime(text);
    if (pieces.size() == 1) return {*hour, 0};
    auto minute = smallNumber(pieces[1], 59);
    if (!minute) throw BackgroundError::invalidTime(text);
    return {*hour, *minute};
}

std::map<std::string, std::string> BackgroundAgent::agentEnvironment() const {
    std::map<std::string, std::string> environment;
    std::vector<std::string> folders;
    // launchd does not start jobs with the PATH of the user's shell, so the search folders of this
    // run are written down. The first of equal folders stays, which keeps the order of precedence.
    ExecutableLocator locator = ExecutableLocator::fromContext(*context_);
    for (const auto& folder : locator.searchPaths())
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    environment["PATH"] = text::join(folders, ":");
    if (auto value = context_->environment.nonEmpty("BRINDLEWICK_LANG")) environment["BRINDLEWICK_LANG"] = *value;
    // Paths as this run resolves them: launchd starts the job in another folder, where a relative one would
    // name something else.
    for (const char* name : {"BRINDLEWICK_CONFIG_DIR", "BRINDLEWICK_CACHE_DIR", "BRINDLEWICK_NOTIFY_LOG"})
        if (context_->environment.nonEmpty(name)) environment[name] = folderFrom(*context_, name, {}).string();
    // Set even when the variable is not, so that the job uses the log folder this agent resolved.
    environment["BRINDLEWICK_LOG_DIR"] = logDirectory_.string();
    return environment;
}

// Checks all variable texts before the first node is made, then builds the tree and returns it as
// XML. Each child is handed to its parent and must not be freed separately; root alone releases
// everything, also on an exception.
std::string BackgroundAgent::propertyList(const std::string& executable, int hour, int minute, bool audit) const {
    // An XML property list cannot carry control characters or broken UTF-8: such a value is refused, never
    // written into a file launchd would not read.
    auto check = [](const std::string& what, const std::string& value) {
        bool clean = text::isValidUTF8(value);
        // Read as unsigned char because bytes of multi-byte UTF-8 characters can be negative as
        // plain char and would then pass for control characters. Tabs and line feeds are refused
        // as well.
        for (unsigned char c : value)
            if (c < 0x20 || c == 0x7f) clean = false;
        if (!clean) throw BackgroundError::unsuitableValue(what);
    };
    check(tr("the program path", "der Programmpfad"), executable);
    check("StandardOutPath", logURL().string());
    for (const auto& [name, value] : agentEnvironment()) check(name, value);
    Node root{plist_new_dict()};
    plist_dict_set_item(root.node, "Label", plist_new_string(label));
    plist_t arguments = plist_new_array();
    // launchd starts the program without a shell, so each word is one argument and a path with
    // blanks needs no quoting. status() relies on the executable being first and on the exact word
    // "--audit".
    std::vector<std::string> words{executable, "check", "--notify", "--auto-update"};
    if (audit) words.emplace_back("--audit");
    for (const auto& word : words) plist_array_append_item(arguments, plist_new_string(word.c_str()));
    plist_dict_set_item(root.node, "ProgramArguments", arguments);
    plist_t interval = plist_new_dict();
    plist_dict_set_item(interval, "Hour", plist_new_uint(static_cast<std::uint64_t>(hour)));
    plist_dict_set_item(interval, "Minute", plist_new_uint(static_cast<std::uint64_t>(minute)));
    plist_dict_set_item(root.node, "StartCalendarInterval", interval);
    plist_t variables = plist_new_dict();
    for (const auto& [name, value] : agentEnvironment())
        plist_dict_set_item(variables, name.c_str(), plist_new_string(value.c_str()));
    plist_dict_set_item(root.node, "EnvironmentVariables", variables);
    std::string log = logURL().string();
    // Output and errors share one file, the one trimLog() cuts.
    plist_dict_set_item(root.node, "StandardOutPath", plist_new_string(log.c_str()));
    plist_dict_set_item(root.node, "StandardErrorPath", plist_new_string(log.c_str()));
    plist_dict_set_item(root.node, "ProcessType", plist_new_string("Background"));
    plist_dict_set_item(root.node, "LowPriorityIO", plist_new_bool(1));
    plist_dict_set_item(root.node, "Nice", plist_new_uint(10));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.node, &xml, &length);
    // Copied before the buffer is released; the string does not depend on libplist's memory.
    std::string document = xml ? std::string(xml, length) : std::string();
    PropertyListLibrary::freeBuffer(xml);
    return document;
}

void BackgroundAgent::enable(const std::string& executable, int hour, int minute, bool audit) const {
    createFolder(directory_, 0755);
    createFolder(logDirectory_, 0755);
    // launchd refuses an agent whose file others may write.
    writeFileAtomically(plistURL(), propertyList(executable, hour, minute, audit), 0644, 0755);
    if (!usesLaunchctl_) return;
    // A bootstrap while launchd still lets the previous agent go is refused; when it never goes within the
    // wait, the bootstrap's own answer says so.
    if (LaunchControl::bootout(*context_, label).succeeded()) LaunchControl::waitUntilGone(*context_, label);
    auto answer = LaunchControl::bootstrap(*context_, plistURL());
    // The file stays in place when this throws, so status() can report the job as enabled but not
    // loaded.
    if (!answer.succeeded()) throw BackgroundError::launchctl(answer.message);
}

bool BackgroundAgent::disable() const {
    std::error_code error;
    // Asks about the path itself, so a dangling link is found and removed as well.
    bool existed = fs::exists(fs::symlink_status(plistURL(), error));
    // Done even without a file, as launchd may still hold a job whose file was deleted by hand.
    // The answer is ignored because a job that is not loaded is no failure here.
    if (usesLaunchctl_) LaunchControl::bootout(*context_, label);
    if (existed) {
        error.clear();
        fs::remove(plistURL(), error);
        if (error) throw FileError::fromErrno(plistURL(), error.value());
    }
    return existed;
}

BackgroundStatus BackgroundAgent::status(std::optional<CheckResult> lastCheck) const {
    BackgroundStatus status;
    PropertyListDictionary plist = PropertyListDictionary::fromFile(plistURL());
    // What counts is the content read from the file: one that yields no entries is reported as not
    // enabled, and the time then falls back to the defaults.
    status.enabled = !plist.isEmpty();
    std::vector<std::string> arguments = plist.strings("ProgramArguments").value_or(std::vector<std::string>{});
    if (!arguments.empty()) status.executable = arguments.front();
    PropertyListDictionary interval = plist.dictionary("StartCalendarInterval");
    status.hour = interval.integer("Hour").value_or(defaultHour);
    status.minute = interval.integer("Minute").value_or(defaultMinute);
    status.audit = std::find(arguments.begin(), arguments.end(), "--audit") != arguments.end();
    status.executableExists = status.executable && isExecutableFile(*status.executable);
    // launchd is asked only when the file gives an enabled job. With launchctl turned off, loaded
    // keeps its initial value.
    if (usesLaunchctl_) status.loaded = status.enabled && LaunchControl::print(*context_, label).succeeded();
    status.plistPath = plistURL().string();
    status.logPath = logURL().string();
    status.lastCheck = std::move(lastCheck);
    return status;
}

BackgroundStatus BackgroundAgent::status() const {
    return status(UpdateCheck::readResult(UpdateCheck::defaultStateURL(*context_)));
}

// Keeps about the last half of the limit once the log has grown beyond it. With a limit of 1000
// and a log of 1500 bytes, keep is 500 and reading starts at 1000; the text up to the first line
// feed is dropped, the rest is written to the start of the file and the file is cut behind it.
void BackgroundAgent::trimLog(std::size_t limit) const {
    const fs::path log = logURL();
    // The same file is cut, never replaced: the running check's own output (launchd opened the log for it in
    // append mode) goes on into it. A link in the log's place is not followed.
    FileDescriptor file(::open(log.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return;
    int fd = file.get();
    struct stat info{};
    std::string tail;
    bool read = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > limit) {
        // Only the part that is kept is read, however large the log has grown.
        std::size_t keep = limit / 2;
        tail.resize(keep);
        // Cannot be negative: the size is above the limit, and keep is at most half of it.
        off_t offset = info.st_size - static_cast<off_t>(keep);
        // A short read counts as a failure and leaves the log as it is, because writing back an
        // incomplete tail would lose lines.
        read = TextFiles::readAt(fd, tail.data(), keep, offset) == keep;
    }
    if (read) {
        auto lineFeed = tail.find('\n');
        // The tail usually begins inside a line, so its first piece is removed. Without a line
        // feed the tail is kept whole.
        if (lineFeed != std::string::npos) tail.erase(0, lineFeed + 1);
        std::size_t written = TextFiles::writeAt(fd, tail, 0);
        // Cut after what was written: a failed write leaves the log longer, never shorter than the tail.
        while (::ftruncate(fd, static_cast<off_t>(written == tail.size() ? written : info.st_size)) != 0 &&
               errno == EINTR) {
        }
    }
}

} // namespace brindlewick
