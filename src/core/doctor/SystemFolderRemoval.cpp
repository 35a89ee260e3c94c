/*
 * Finds recursive rm calls in shell lines and judges every operand by its spelling alone, without
 * touching the disk. Whatever is not plainly below the home folder counts as outside, so doubtful
 * forms are refused.
 */
#include "core/doctor/SystemFolderRemoval.hpp"

#include <string_view>

#include "core/util/ShellWords.hpp"

namespace brindlewick {

namespace {

bool insideHome(std::string_view operand) {
    for (std::string_view prefix : {"~/", "$HOME/", "${HOME}/"}) {
        if (operand.substr(0, prefix.size()) != prefix) continue;
        std::string_view rest = operand.substr(prefix.size());
        // "~/a/../../x" could climb out, and a substitution is unknown until the shell runs it.
        return rest.find("..") == std::string_view::npos && rest.find("$(") == std::string_view::npos &&
               rest.find('`') == std::string_view::npos;
    }
    return false;
}

bool isRm(std::string_view word) { return word == "rm" || (word.size() > 3 && word.substr(word.size() - 3) == "/rm"); }

} // namespace

bool deletesSystemFolders(const std::vector<std::string>& commands) {
    ShellWords::Commands simpleCommands;
    for (const auto& line : commands) {
        simpleCommands.read(line);
        for (auto words : simpleCommands) {
            // Every word is tried as the program, which finds rm behind "sudo" or other prefixes.
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (!isRm(words[i])) continue;
                bool recursive = false;
                bool outside = false;
                bool optionsEnded = false;
                for (std::string_view argument : words.subspan(i + 1)) {
                    if (!optionsEnded && argument == "--") {
                        optionsEnded = true;
                    } else if (!optionsEnded && argument == "--recursive") {
                        recursive = true;
                    } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-' && argument[1] != '-') {
                        // Bundled letters count too, as in "-fr". Other long options fall through
                        // to the operand test, so "rm -r --force ~/x" also returns true.
                        if (argument.find_first_of("rR") != std::string_view::npos) recursive = true;
                    } else if (!insideHome(argument)) {
                        outside = true;
                    }
                }
                if (recursive && outside) return true;
            }
        }
    }
    return false;
}

} // namespace brindlewick
