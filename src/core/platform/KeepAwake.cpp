/*
 * Keeps a Mac awake for the lifetime of an object by running a helper process: the constructor
 * starts it and the destructor ends it. pid_ links the two; elsewhere both do nothing.
 */
#include "core/platform/KeepAwake.hpp"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/Context.hpp"

namespace brindlewick {

#ifdef __APPLE__
// caffeinate -i holds the idle-sleep assertion; -w ends it should this process die first. The reason text
// is not passed: caffeinate names itself as the holder.
KeepAwake::KeepAwake(const Context& context, const std::string&) {
    std::string program = context.tools.caffeinate.string();
    std::string pid = std::to_string(::getpid());
    std::vector<std::string> words{program, "-i", "-w", pid};
    // These pointers lead into the strings of words, which must stay unchanged until the spawn has
    // returned.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* noEnvironment[] = {nullptr};
    // A failed spawn leaves no usable id; -1 makes the destructor skip it.
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), noEnvironment) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

KeepAwake::~KeepAwake() {
    // kill with 0 or -1 would signal a whole group of processes instead of one.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Waiting collects the ended child, which would otherwise remain as a zombie; an interrupted
    // wait is repeated.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}
#else
KeepAwake::KeepAwake(const Context&, const std::string&) {}
KeepAwake::~KeepAwake() {}
#endif

} // namespace brindlewick
