// The program users start. `--version` alone is asked by scripts and by the app at every start, and its
// answer needs nothing of the tool: this program answers it. Everything else replaces this process with the
// tool proper, the file BRINDLEWICK_TOOL_FILE beside this program's real file; the process, its arguments,
// environment, open files and exit status stay the same.
//
// It uses the C library only (no C++ runtime, no heap of its own) and is linked statically: loading the
// tool's libraries and relocating its tables is what makes a start of the tool cost more than the smallest
// program's.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "models/BrindlewickInfo.hpp"

namespace {

bool isVersionAlone(int argc, char** argv) { return argc == 2 && argv && std::strcmp(argv[1], "--version") == 0; }

// This program's own file with its links resolved, so that a link to it from another folder (a `bin`
// folder of links, say) still finds the tool beside the real file. False with errno set.
bool ownFile(char (&path)[PATH_MAX]) {
#if defined(__APPLE__)
    char found[PATH_MAX];
    uint32_t size = sizeof found;
    if (_NSGetExecutablePath(found, &size) != 0) {
        errno = ENAMETOOLONG;
        return false;
    }
    return realpath(found, path) != nullptr;
#else
    ssize_t length = readlink("/proc/self/exe", path, PATH_MAX - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    return true;
#endif
}

bool startsWith(const char* text, const char* head) { return std::strncmp(text, head, std::strlen(head)) == 0; }

// The first two letters, lower-cased.
bool namesLanguage(const char* value, const char* language) {
    for (int i = 0; i < 2; ++i)
        if (!value[i] || (value[i] | 0x20) != language[i]) return false;
    return true;
}

// The language of the one message this program can give, from the environment as the tool reads it:
// BRINDLEWICK_LANG when it names en or de, else the first of the POSIX locale variables that is set ("de…" is
// German, "C" and "POSIX" name no language), else English.
bool inGerman() {
    if (const char* chosen = std::getenv("BRINDLEWICK_LANG")) {
        if (namesLanguage(chosen, "de")) return true;
        if (namesLanguage(chosen, "en")) return false;
    }
    const char* const names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (!value || !*value || *value == ':') continue;
        return startsWith(value, "de");
    }
    return false;
}

// Shells give 127 for a program that is not there and 126 for one that cannot run.
int cannotStart(const char* program, int error) {
    const char* reason = std::strerror(error);
    if (inGerman())
        std::fprintf(stderr, "brindlewick: Das Programm %s ließ sich nicht starten: %s\n", program, reason);
    else
        std::fprintf(stderr, "brindlewick: the program %s could not be started: %s\n", program, reason);
    return error == ENOENT ? 127 : 126;
}

} // namespace

int main(int argc, char** argv) {
    if (isVersionAlone(argc, argv)) {
        std::fputs(brindlewick::BrindlewickInfo::version, stdout);
        std::fputc('\n', stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    char path[PATH_MAX];
    if (!ownFile(path)) return cannotStart(BRINDLEWICK_TOOL_FILE, errno);
    char* slash = std::strrchr(path, '/');
    std::size_t folder = slash ? static_cast<std::size_t>(slash - path) + 1 : 0;
    if (folder + std::strlen(BRINDLEWICK_TOOL_FILE) >= sizeof path) return cannotStart(BRINDLEWICK_TOOL_FILE, ENAMETOOLONG);
    std::strcpy(path + folder, BRINDLEWICK_TOOL_FILE);
    execv(path, argv);
    return cannotStart(path, errno);
}
