/*
 * Gives tests throwaway folders, fake programs and ways to run a real program with a chosen
 * environment, input, user, file size limit or mount namespace. A child is started by spawn or by
 * a fork, in a process group of its own, and waitForExit turns its end into one number or kills
 * the group past the deadline. runProgram joins these with a TempDir that holds the three streams,
 * and the du, user and namespace helpers build on it. FakeProgram writes a shell script that logs
 * its calls, which calls() reads back. UnprivilegedUser and PrivateMountNamespace find out on
 * construction whether they can work and keep the reason in unavailable_ if not.
 */
#include "TestSupport.hpp"
#include "ProgramSupport.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "models/L10n.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

namespace brindlewick::testing {

namespace {
// A language one test chose for the process ends with that test, so that a whole test program run in one
// process gives every test the language its own set-up picks, as ctest's one process per test does.
class LanguageReset : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { L10n::setOverride(std::nullopt); }
};
// The initializer runs during static initialization, so no main function has to register the
// listener; googletest takes ownership of the appended object and deletes it.
const bool languageResetInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new LanguageReset);
    return true;
}();
} // namespace

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "brindlewick-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // mkdtemp has replaced the X's in place, so pattern now names the new folder. canonical
    // resolves links above it (macOS reaches /var through one), so that paths built from path_
    // equal those a program prints after resolving them.
    path_ = fs::canonical(pattern);
}

TempDir::~TempDir() {
    std::error_code error;
    // Make read-only folders made by tests removable again.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // The iterator enters a folder only on the next increment, so the permissions added here
        // are in place before it is opened. Links are left alone because changing permissions
        // through one would reach its target, perhaps outside the temporary folder. The calls take
        // an error code since a destructor must not throw.
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path_, error);
}

fs::path TempDir::write(const fs::path& relative, const std::string& content) const {
    fs::path target = path_ / relative;
    fs::create_directories(target.parent_path());
    // The unnamed stream is flushed and closed at the end of this statement, so the file is
    // complete when its path is returned.
    std::ofstream(target, std::ios::binary) << content;
    return target;
}

std::string TempDir::read(const fs::path& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    std::stringstream buffer;
    // A file that is missing or cannot be opened adds nothing here, so the result is then an empty
    // string and no exception.
    buffer << in.rdbuf();
    return buffer.str();
}

std::vector<std::string> installArgumentsOf(const PackageManagerAdapter& adapter, const std::string& identifier,
                                            const std::optional<std::string>& version, bool exactVersion,
                                            const std::optional<std::string>& spec,
                                            const std::optional<std::string>& name) {
    Packfile::Entry entry;
    entry.manager = adapter.kind();
    entry.identifier = identifier;
    entry.name = name.value_or(identifier);
    entry.version = version;
    entry.spec = spec;
    return adapter.installArguments(entry, exactVersion).words();
}

// path_ and log_ are built from folder_, as the parameter has been moved from by then; folder_
// must therefore stay declared before both. The script is installed at once, so the program can be
// called before it has a rule.
FakeProgram::FakeProgram(fs::path folder, std::string name)
    : folder_(std::move(folder)), path_(folder_ / name), log_(folder_ / ("." + name + ".calls")) {
    fs::create_directories(folder_);
    install();
}

// Each setter writes the whole script anew, so a rule also takes effect when it is added between
// two runs. Rules are tried in the order they were added and the first match answers, since each
// answer ends the script.
FakeProgram& FakeProgram::on(const std::string& arguments, FakeResponse response) {
    rules_.push_back({arguments, false, std::move(response)});
    install();
    return *this;
}

FakeProgram& FakeProgram::onPrefix(const std::string& prefix, FakeResponse response) {
    rules_.push_back({prefix, true, std::move(response)});
    install();
    return *this;
}

FakeProgram& FakeProgram::otherwise(FakeResponse response) {
    otherwise_ = std::move(response);
    install();
    return *this;
}

FakeProgram& FakeProgram::prelude(const std::string& shellLines) {
    // Replaces the earlier prelude, so two helpers that each set one cannot be combined on the
    // same program.
    prelude_ = shellLines;
    install();
    return *this;
}

static std::string answer(const FakeResponse& response, const fs::path& folder, size_t index) {
    // Canned output lives in files next to the script so that any bytes survive unchanged.
    std::string base = (folder / (".answer-" + std::to_string(index))).string();
    std::ofstream(base + ".out", std::ios::binary) << response.stdoutText;
    std::ofstream(base + ".err", std::ios::binary) << response.stderrText;
    // cat is called by its full path because the PATH a test hands to the fake may hold no system
    // folder.
    std::string lines =
        "  /bin/cat " + shellQuote(base + ".out") + "\n  /bin/cat " + shellQuote(base + ".err") + " >&2\n";
    // exec puts sleep in the shell's place, so killing the fake's process ends the sleep itself
    // and leaves no child behind. The exit line below is not reached then, and the fake ends with
    // sleep's own status.
    if (response.sleepSeconds) lines += "  exec /bin/sleep " + std::to_string(*response.sleepSeconds) + "\n";
    lines += "  exit " + std::to_string(response.exitCode) + "\n";
    return lines;
}

// Builds the script in the order a call passes through it: log the arguments, run the prelude, try
// the rules, give the default answer. For `list --json` the log gets the lines "list" and
// "--json", then a line with only the record separator (octal 036, hexadecimal 1e), which is the
// form calls() takes apart.
void FakeProgram::install() const {
    std::string name = path_.filename().string();
    std::string script = "#!/bin/sh\n";
    // One call is one write: fakes that run at the same time (a manager's version and list queries) must not
    // interleave their lines in the log.
    script += "record=''\nfor a in \"$@\"; do record=\"$record$a\n\"; done\nprintf '%s\\036\\n' \"$record\" >> " +
              shellQuote(log_.string()) + "\n";
    // The prelude comes after the logging, so a call it answers with an exit of its own still
    // shows up in calls().
    script += prelude_ + "\n";
    // "$*" joins the arguments with spaces, so rules compare the joined text: the pattern "list
    // --json" matches two words as well as one word with a space in it.
    script += "args=\"$*\"\n";
    size_t index = 0;
    for (const auto& rule : rules_) {
        std::string tag = name + "-" + std::to_string(index);
        // The quoted part of the pattern is taken literally and only the star after it is a
        // wildcard, so a prefix may itself contain characters special to the shell. An empty
        // prefix would match every call.
        if (rule.prefix)
            script += "case \"$args\" in " + shellQuote(rule.pattern) + "*)\n";
        else
            script += "if [ \"$args\" = " + shellQuote(rule.pattern) + " ]; then\n";
        // The number comes from the program's name and the rule's place, so that fakes sharing a
        // folder get answer files of their own, and a rule keeps its files when the script is
        // written again.
        script += answer(rule.response, folder_, std::hash<std::string>{}(tag) % 1000000000);
        script += rule.prefix ? ";;\nesac\n" : "fi\n";
        ++index;
    }
    script += answer(otherwise_, folder_, std::hash<std::string>{}(name + "-otherwise") % 1000000000);
    // The script is written under a second name and renamed over the first, so a call made
    // meanwhile finds the old script or the new one, never half of one. The inner block closes the
    // stream before the permissions are set and the file is moved.
    fs::path temporary = path_;
    temporary += ".new";
    {
        std::ofstream file(temporary, std::ios::binary);
        file << script;
    }
    fs::permissions(temporary, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    fs::rename(temporary, path_);
}

// Reads the log from its start each time, so the result covers all calls so far; without a log it
// is empty. A call without arguments logs only the separator and comes back as an empty vector,
// which readers must expect before they look at the first word. Lines after the last separator are
// left out.
std::vector<std::vector<std::string>> FakeProgram::calls() const {
    std::vector<std::vector<std::string>> result;
    std::ifstream in(log_);
    std::string line;
    std::vector<std::string> current;
    while (std::getline(in, line)) {
        if (line == "\x1e") { // a record separator ends each call: "--" can be an argument
            result.push_back(std::move(current));
            // A moved-from vector has no promised content, so it is emptied before it takes the
            // next call's words.
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    return result;
}

namespace {

// The argument vector and the environment of a program to start, as exec takes them.
struct ExecVectors {
    std::vector<std::string> words;
    std::vector<std::string> entries;
    std::vector<char*> argv;
    std::vector<char*> envp;

    ExecVectors(const fs::path& program, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment) {
        words.push_back(program.string());
        words.insert(words.end(), arguments.begin(), arguments.end());
        for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
        // argv and envp point into words and entries, so each list is filled completely before its
        // pointers are taken. A copy of this object would still point at the original's strings,
        // and the object must live until exec or posix_spawn has used them.
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        for (auto& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
    }
};

// Spawns the program with exactly the given environment and the three standard streams opened on the
// given files.
pid_t spawn(const fs::path& program, const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& environment, const fs::path& in, const fs::path& out,
            const fs::path& err) {
    ExecVectors vectors(program, arguments, environment);
    auto& argv = vectors.argv;
    auto& envp = vectors.envp;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A process group of its own, which a run past its deadline is ended with.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means a new group whose ID is the child's process ID, which is what lets waitForExit
    // signal the whole group through -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number instead of setting errno. A program that cannot be
    // executed may be reported here or, as POSIX also allows, as a child that exits with 127.
    if (rc != 0) throw std::runtime_error("could not start " + program.string());
    return pid;
}

} // namespace

namespace {

// du's sizes in KiB: `-k` is POSIX, `-B1` only GNU's.
RunResult du(const std::vector<std::string>& options, const fs::path& path) {
    auto program = programOnPath("du");
    if (!program) throw std::runtime_error("du is not on PATH");
    std::vector<std::string> words = options;
    words.push_back(path.string());
    auto run = runProgram(*program, words, {{"LC_ALL", "C"}});
    // A failing du marks the test as failed without stopping it; the output still goes back to the
    // caller.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run;
}

} // namespace

std::int64_t duBytes(const fs::path& folder) {
    auto run = du({"-k", "-a"}, folder);
    std::int64_t total = 0;
    for (const auto& line : text::splitLines(run.out)) {
        auto tab = line.find('\t');
        // With `-a` a folder's line already includes what lies inside it, so only regular files
        // are added up; symlink_status keeps a link from counting as its target. A line of "8", a
        // tab and a file's path adds 8 * 1024 = 8192 bytes.
        if (fs::is_regular_file(fs::symlink_status(line.substr(tab + 1))))
            total += std::stoll(line.substr(0, tab)) * 1024;
    }
    return total;
}

std::int64_t duSummaryBytes(const fs::path& path) {
    auto run = du({"-s", "-k"}, path);
    return std::stoll(run.out.substr(0, run.out.find('\t'))) * 1024;
}

UnprivilegedUser::UnprivilegedUser() {
    // Without root there are no privileges to drop: the fields stay unset and runBinary starts the
    // binary directly.
    if (::geteuid() != 0) return;
    const struct passwd* nobody = ::getpwnam("nobody");
    auto setpriv = systemPrograms({"setpriv"});
    if (!nobody)
        unavailable_ = "the test runs as root and this system has no user \"nobody\" to drop to";
    else if (setpriv.missing)
        unavailable_ =
            "the test runs as root, so it drops to the user \"nobody\" through setpriv, and " + *setpriv.missing;
    else {
        setpriv_ = setpriv["setpriv"];
        uid_ = nobody->pw_uid;
        gid_ = nobody->pw_gid;
    }
}

void UnprivilegedUser::giveTo(const fs::path& path) const {
    if (::geteuid() != 0 || unavailable_) return;
    // ASSERT_EQ returns from this lambda only, so after a failed entry the loop below goes on with
    // the others. lchown changes a link itself and not the file it leads to.
    auto own = [&](const fs::path& entry) { ASSERT_EQ(::lchown(entry.c_str(), uid_, gid_), 0) << entry; };
    own(path);
    std::error_code error;
    // A link to a folder is not a folder here, so its target's entries keep their owner.
    if (!fs::is_directory(fs::symlink_status(path, error))) return;
    for (const auto& entry : fs::recursive_directory_iterator(path)) own(entry.path());
}

RunResult UnprivilegedUser::runBinary(const std::vector<std::string>& arguments,
                                      const std::map<std::string, std::string>& environment) const {
    // The qualified name picks the free function, which this method would otherwise hide. Runs
    // through setpriv below skip the check of the printed output that function makes.
    if (::geteuid() != 0) return testing::runBinary(arguments, environment);
    std::vector<std::string> words{"--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_),
                                   "--clear-groups", BRINDLEWICK_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // setpriv_ is set only when the constructor found both the user and the tool, so as root a
    // test must look at the unavailable reason before it calls this.
    return runProgram(*setpriv_, words, environment);
}

PrivateMountNamespace::PrivateMountNamespace() {
    auto programs = systemPrograms({"unshare", "mount"});
    if (programs.missing) {
        unavailable_ = *programs.missing + ", so no private mount namespace can be made";
        return;
    }
    // Root may make a mount namespace directly (-m). Other users also need -r, which creates a
    // user namespace where they are mapped to root and so may mount.
    unshare_ = {programs["unshare"].string(), ::geteuid() == 0 ? "-m" : "-rm"};
    mount_ = programs["mount"];
    TempDir dir;
    fs::create_directories(dir / "source");
    fs::create_directories(dir / "target");
    std::map<std::string, std::string> environment{{"PATH", "/usr/bin:/bin"}};
    // Having the tools does not mean that the kernel lets them work, so both kinds of run are
    // tried once with a shell that does nothing. The mounts exist only in the namespace of each
    // trial.
    auto bind = runWithBindMount(dir / "source", dir / "target", "/bin/sh", {"-c", ":"}, environment);
    auto other = runBesideOtherFileSystem(dir / "target", "probe", dir / "kept", "/bin/sh", {"-c", ":"}, environment);
    for (const RunResult* probe : {&bind, &other.run})
        if (probe->exitCode != 0) {
            unavailable_ = "this machine allows no bind or tmpfs mount in a private mount namespace (unshare " +
                           unshare_[1] + "): " + std::string(text::trimmed(probe->err));
            // Cleared only after the message above has used its option. runInNamespace takes its
            // program from the front of this list, so none of the run methods may be called once
            // it is empty.
            unshare_.clear();
            return;
        }
}

RunResult PrivateMountNamespace::runInNamespace(const std::string& line, const std::vector<std::string>& words,
                                                const std::map<std::string, std::string>& environment) const {
    std::vector<std::string> arguments(unshare_.begin() + 1, unshare_.end());
    // The word after `-c` and the line becomes $0, so this "sh" makes `words` start at $1.
    arguments.insert(arguments.end(), {"/bin/sh", "-c", line, "sh"});
    arguments.insert(arguments.end(), words.begin(), words.end());
    return runProgram(unshare_.front(), arguments, environment);
}

RunResult PrivateMountNamespace::runWithBindMount(const fs::path& source, const fs::path& target,
                                                  const fs::path& program, const std::vector<std::string>& arguments,
                                                  const std::map<std::string, std::string>& environment) const {
    return runWithBindMounts({{source, target}}, program, arguments, environment);
}

RunResult PrivateMountNamespace::runWithBindMounts(const std::vector<std::pair<fs::path, fs::path>>& mounts,
                                                   const fs::path& program, const std::vector<std::string>& arguments,
                                                   const std::map<std::string, std::string>& environment) const {
    // The count tells the shell where the pairs end and the program begins. With one pair the
    // parameters are mount, 1, source, target, program; after `shift 2` the loop binds source to
    // target, shifts both away, lowers n to 0 and exec runs the program with the arguments left. A
    // failed mount ends with 125 before the program starts.
    std::vector<std::string> words{mount_.string(), std::to_string(mounts.size())};
    for (const auto& [source, target] : mounts) words.insert(words.end(), {source.string(), target.string()});
    words.push_back(program.string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    return runInNamespace("m=$1 n=$2\nshift 2\nwhile [ \"$n\" -gt 0 ]; do\n  \"$m\" --bind \"$1\" \"$2\" || exit 125\n"
                          "  shift 2\n  n=$((n - 1))\ndone\nexec \"$@\"",
                          words, environment);
}

PrivateMountNamespace::OtherFileSystemRun PrivateMountNamespace::runBesideOtherFileSystem(
    const fs::path& target, const fs::path& relativeFile, const fs::path& marker, const fs::path& program,
    const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment) const {
    fs::path file = target / relativeFile;
    std::vector<std::string> words{mount_.string(), target.string(), file.parent_path().string(),
                                   file.string(),   marker.string(), program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::error_code ignored;
    // A marker left by an earlier run would be taken as proof that the file was kept.
    fs::remove(marker, ignored);
    OtherFileSystemRun result;
    // The program runs without exec, because the shell has to look at the file afterwards, while
    // the tmpfs still exists. The status is saved first, so that look does not change the exit
    // code. The marker must lie outside `target`: a file on the tmpfs would vanish with the
    // namespace and could not be seen below.
    result.run =
        runInNamespace("\"$1\" -t tmpfs -o size=1m brindlewick-test \"$2\" && /bin/mkdir -p \"$3\" && printf kept > "
                       "\"$4\" || exit 125\n"
                       "file=$4 marker=$5\nshift 5\n\"$@\"\nstatus=$?\n"
                       "if [ \"$(/bin/cat \"$file\" 2>/dev/null)\" = kept ]; then : > \"$marker\"; fi\nexit $status",
                       words, environment);
    result.fileKept = fs::exists(marker);
    return result;
}

int waitForExit(pid_t pid, std::chrono::seconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    auto pause = std::chrono::milliseconds(1);
    int status = 0;
    while (true) {
        // WNOHANG returns at once, 0 while the child still runs, so the loop can watch the
        // deadline. An interrupted call is simply tried again after the pause; other errors, such
        // as a child already reaped elsewhere, give -1.
        pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) break;
        if (got < 0 && errno != EINTR) {
            ADD_FAILURE() << "process " << pid << " could not be waited for";
            return -1;
        }
        if (std::chrono::steady_clock::now() >= end) {
            // The group when the process leads one (its ID is then the group's), else the process alone.
            if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this wait may block; it reaps the child and stores the
            // status the return value is made from.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            ADD_FAILURE() << "process " << pid << " was still running after " << deadline.count()
                          << " seconds and was killed";
            break;
        }
        std::this_thread::sleep_for(pause);
        // Short runs are noticed quickly and long ones cost little: the pauses are 1, 2, 4, 8 and
        // 16 ms, then 20 ms each.
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    // Follows the shell's convention: `exit 3` gives 3, and a child ended by SIGKILL (9) gives 128
    // + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RunResult runProgram(const fs::path& program, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment, const std::string& stdinText,
                     std::chrono::seconds deadline) {
    // Files instead of pipes hold the streams, so a child with much output never blocks on a full
    // pipe while this function only waits. The folder goes away on return, after both outputs were
    // read into the result.
    TempDir io;
    fs::path inPath = io.write("stdin", stdinText);
    pid_t pid = spawn(program, arguments, environment, inPath, io / "stdout", io / "stderr");
    RunResult result;
    result.exitCode = waitForExit(pid, deadline);
    result.out = io.read("stdout");
    result.err = io.read("stderr");
    return result;
}

int runBinaryWithFileSizeLimit(const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment, std::uintmax_t bytes) {
    // Built before the fork, since allocating memory in the child of a process with several
    // threads could hang on a lock another thread held.
    ExecVectors vectors(BRINDLEWICK_BINARY, arguments, environment);
    pid_t pid = ::fork();
    if (pid == 0) {
        // Only what may run between fork and exec. A process group of its own, as every run in a test has.
        ::setpgid(0, 0);
        struct rlimit size{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        // The default action of SIGXFSZ, raised by a write past the limit, also dumps core; a core
        // limit of 0 prevents that file.
        struct rlimit core{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::setrlimit(RLIMIT_CORE, &core);
        ::signal(SIGXFSZ, SIG_DFL);
        // A blocked or ignored signal stays so across exec. The default action set above and this
        // empty mask make the binary start with SIGXFSZ able to end it, whatever the test process
        // had set.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execve(vectors.argv[0], vectors.argv.data(), vectors.envp.data());
        ::_exit(127);
    }
    if (pid < 0) throw std::runtime_error("could not start the binary");
    ::setpgid(pid, pid); // also here, so that the group exists whichever of the two runs first
    return exitCodeOf(pid);
}

bool eventually(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Asked once more, because the condition may have come true during the last pause.
    return condition();
}

int exitCodeOf(int pid, std::chrono::seconds limit) { return waitForExit(pid, limit); }

RunResult runBinary(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                    const std::string& stdinText, std::chrono::seconds deadline) {
    RunResult result = runProgram(BRINDLEWICK_BINARY, arguments, environment, stdinText, deadline);
    // Runs through this function also hand their arguments and both outputs, joined, to
    // expectPrintedCommandsParse; a direct runProgram does not.
    expectPrintedCommandsParse(arguments, result.out + result.err, environment);
    return result;
}

int startProgram(const fs::path& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment) {
    // Returns while the program may still be running. The caller has to collect it, for instance
    // with exitCodeOf, or it stays a zombie after its end and has no deadline.
    return spawn(program, arguments, environment, "/dev/null", "/dev/null", "/dev/null");
}

std::map<std::string, std::string> isolatedEnvironment(const TempDir& dir) {
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "bin");
    // PATH holds only the test's own bin folder, so programs looked up there are those the test
    // put in it. The config folder is named but not created. The paths are plain strings, so `dir`
    // must outlive the runs that use them.
    return {{"HOME", (dir / "home").string()},
            {"BRINDLEWICK_CONFIG_DIR", (dir / "config").string()},
            {"PATH", (dir / "bin").string()},
            {"BRINDLEWICK_LANG", "en"},
            {"TZ", "UTC"},
            {"LC_ALL", "C.UTF-8"},
            {"NO_COLOR", "1"},
            {"TMPDIR", dir.path().string()}};
}

TestContext::TestContext(const TempDir& dir) {
    fs::create_directories(dir / "home");
    context.environment = Environment({{"HOME", (dir / "home").string()},
                                       {"BRINDLEWICK_CONFIG_DIR", (dir / "config").string()},
                                       {"PATH", (dir / "bin").string()},
                                       {"BRINDLEWICK_LANG", "en"}});
    context.homeDirectory = dir / "home";
    context.workingDirectory = dir.path();
    // The context stores the addresses of these streams, so this object must stay where it is for
    // as long as the context is used.
    context.out = &out;
    context.err = &err;
    context.in = &in;
    context.fixedSearchFolders = {};
    // launchd's folders inside the temporary folder, and no launchctl until a test puts a fake there.
    context.launchd = {dir / "home/Library/LaunchAgents", dir / "Library/LaunchAgents", dir / "Library/LaunchDaemons"};
    context.tools.launchctl = dir / "fake/launchctl";
    // The system's folders inside the temporary folder too, so that no app or runtime of the machine is read.
    context.system = {dir / "Applications", dir / "Library", dir / "opt/homebrew", dir / "usr/local",
                      dir / "opt/local"};
}

std::vector<nlohmann::json> ndjsonEvents(const std::string& out) {
    std::vector<nlohmann::json> events;
    for (const auto& line : text::splitLines(out))
        if (!line.empty()) events.push_back(BrindlewickJSON::parse(line));
    return events;
}

bool isRefusalResult(const std::string& out, const std::string& err) {
    // Both tests together make `err` at least 8 characters long, so the size taken below cannot
    // wrap around. "Error: no space\n" has 16: skipping 7 and taking 16 - 8 = 8 leaves "no space",
    // which the event's line must equal.
    if (!text::startsWith(err, "Error: ") || !text::endsWith(err, "\n")) return false;
    std::vector<nlohmann::json> events;
    try {
        events = ndjsonEvents(out);
    } catch (const std::exception&) {
        return false;
    }
    // The default 0 makes an event without an exit code fail the comparison with 1.
    return events.size() == 1 && events[0].value("type", "") == "result" && events[0].value("exitCode", 0) == 1 &&
           events[0].value("line", "") == err.substr(7, err.size() - 8);
}

std::string lineWith(const std::string& output, const std::string& piece) {
    for (const auto& line : text::splitLines(output))
        if (text::contains(line, piece)) return line;
    return "";
}

std::optional<fs::path> programOnPath(const std::string& name, const std::optional<std::string>& path) {
    // A given `path` replaces the process's PATH entirely, even when it is empty. Empty parts are
    // skipped, where a shell would read them as the current folder: "/usr/bin::/bin" looks in
    // /usr/bin, then in /bin.
    const char* processPath = std::getenv("PATH");
    for (const auto& folder : text::split(path ? *path : processPath ? processPath : "", ":")) {
        if (folder.empty()) continue;
        fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

} // namespace brindlewick::testing
