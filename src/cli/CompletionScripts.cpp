/*
 * Turns the command-tree description into the text of three shell scripts; the tree is only read
 * and no state is kept between calls. The bash and zsh scripts embed the same generated look-up
 * functions and follow the same plan: walk the typed words to find the command path, look at the
 * word before the cursor, then offer values, file names, options or subcommands. The fish script
 * instead registers one `complete` line per subcommand and option, each guarded by a condition
 * that compares the typed command path with its own.
 */
#include "cli/CompletionScripts.hpp"

#include <cctype>
#include <sstream>

#include "core/util/ShellQuote.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

// Single quotes for fish, whose rule is not the POSIX shells' (shellQuote): backslash and quote are escaped
// with a backslash.
std::string fishQuoted(const std::string& word) {
    // Example: `it's` becomes `'it\'s'`. Other characters, line breaks included, pass through
    // unchanged, since fish expands nothing inside single quotes.
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// Help texts are one line in completion menus.
std::string oneLine(const std::string& help) {
    // Without a line break, find returns npos and substr keeps the whole text, so empty and
    // one-line helps need no special case.
    std::string line = help.substr(0, help.find('\n'));
    return line;
}

// Keeps the order of the tree, which is also the order in which the names are written to the
// scripts.
std::vector<std::string> subcommandNames(const CompletionTree::Command& command) {
    std::vector<std::string> names;
    for (const auto& [name, help] : command.subcommands) names.push_back(name);
    return names;
}

// Flattens every spelling into one word list: an option named "-m" and "--manager" gives two
// entries, so a menu can match either form.
std::vector<std::string> optionNames(const CompletionTree::Command& command) {
    std::vector<std::string> names;
    for (const auto& option : command.options) names.insert(names.end(), option.names.begin(), option.names.end());
    return names;
}

// The four look-up functions both sh-like scripts share: subcommands and options of a command path, the
// values of an option (status 1 when the word is no option that takes a value, 2 when its value is a file
// name), and whether a command's arguments are file names. The bodies are plain POSIX `case`, which bash and
// zsh read alike.
std::string lookupFunctions(const CompletionTree& tree, const std::string& prefix) {
    // The prefix starts each function name, so that scripts of several programs can be loaded in
    // one shell. The first argument of each function is the command path, blanks included, matched
    // as one quoted pattern.
    std::ostringstream out;
    out << prefix << "_subcommands() {\n    case \"$1\" in\n";
    // A command without subcommands gets no arm; its look-up prints nothing, and the caller's loop
    // over the result then does nothing.
    for (const auto& command : tree.commands)
        if (!command.subcommands.empty())
            out << "        " << shellQuote(command.path) << ") echo "
                << shellQuote(text::join(subcommandNames(command), " ")) << " ;;\n";
    out << "    esac\n}\n\n";

    out << prefix << "_options() {\n    case \"$1\" in\n";
    for (const auto& command : tree.commands)
        if (!command.options.empty())
            out << "        " << shellQuote(command.path) << ") echo "
                << shellQuote(text::join(optionNames(command), " ")) << " ;;\n";
    out << "    esac\n}\n\n";

    // Path and option are matched as one word with a bar between them, so the same option can have
    // other values under another command. For the root the path is empty and the pattern begins
    // with the bar, as in `|--manager`.
    out << prefix << "_values() {\n    case \"$1|$2\" in\n";
    for (const auto& command : tree.commands) {
        for (const auto& option : command.options) {
            // Flags get no arm and so end at the final `return 1`. The caller then goes on as if
            // the flag had not been typed.
            if (!option.takesValue) continue;
            std::vector<std::string> patterns;
            // The bar inside the quotes is a literal character; the unquoted bar that joins the
            // patterns separates alternatives. Both spellings of an option thus share one arm.
            for (const auto& name : option.names) patterns.push_back(shellQuote(command.path + "|" + name));
            out << "        " << text::join(patterns, "|") << ")";
            // File names win over listed choices. An option with neither still returns 0, so that
            // its value is not completed with subcommand names by mistake.
            if (option.fileNames)
                out << " return 2 ;;\n";
            else
                out << " echo " << shellQuote(text::join(option.choices, " ")) << "; return 0 ;;\n";
        }
    }
    out << "    esac\n    return 1\n}\n\n";

    // Collected before anything is written because a `case` arm without a pattern is a syntax
    // error. When no command takes files, the arm is left out and the function returns 1 for every
    // path.
    std::vector<std::string> fileCommands;
    for (const auto& command : tree.commands)
        if (command.fileArguments) fileCommands.push_back(shellQuote(command.path));
    out << prefix << "_file_arguments() {\n    case \"$1\" in\n";
    if (!fileCommands.empty()) out << "        " << text::join(fileCommands, "|") << ") return 0 ;;\n";
    out << "    esac\n    return 1\n}\n";
    return out.str();
}

// Makes a valid shell function name: "my-tool" gives "_my_tool". The cast is needed because
// isalnum is undefined for negative char values.
std::string functionPrefix(const CompletionTree& tree) {
    std::string name = "_";
    for (char c : tree.program) name += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name;
}

} // namespace

// The walk starts at word 1, after the program name, and stops before the cursor. A word extends
// the path only if it is a subcommand of the path so far: after `conflicts --all fix`, the path
// goes from empty to "conflicts", stays there, and becomes "conflicts fix".
std::string CompletionScripts::bash(const CompletionTree& tree) {
    std::string prefix = functionPrefix(tree);
    // In the script, `values` is declared first and assigned later on purpose: `local values=$(…)`
    // would leave the status of `local` in `$?`, and the look-up's 0, 1 or 2 would be lost.
    // `found` starts at 1 for the first word, which has no option before it.
    std::ostringstream out;
    out << "# bash completion for " << tree.program << "\n\n" << lookupFunctions(tree, prefix) << "\n";
    // File names are split at line ends only, so names with blanks stay whole; compopt (bash 4 and later)
    // lets bash quote them and mark folders.
    out << prefix << "() {\n"
        << "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" cmdpath=\"\" i word sub values found=1\n"
        << "    for (( i = 1; i < COMP_CWORD; i++ )); do\n"
        << "        word=\"${COMP_WORDS[i]}\"\n"
        << "        for sub in $(" << prefix << "_subcommands \"$cmdpath\"); do\n"
        << "            if [[ \"$word\" == \"$sub\" ]]; then cmdpath=\"${cmdpath:+$cmdpath }$word\"; break; fi\n"
        << "        done\n"
        << "    done\n"
        << "    if (( COMP_CWORD > 1 )); then\n"
        << "        values=\"$(" << prefix << "_values \"$cmdpath\" \"${COMP_WORDS[COMP_CWORD-1]}\")\"\n"
        << "        found=$?\n"
        << "    fi\n"
        << "    if (( found == 0 )); then\n"
        << "        COMPREPLY=( $(compgen -W \"$values\" -- \"$cur\") )\n"
        << "    elif (( found == 2 )) || { [[ \"$cur\" != -* ]] && " << prefix
        << "_file_arguments \"$cmdpath\"; }; then\n"
        << "        compopt -o filenames 2>/dev/null\n"
        << "        local IFS=$'\\n'\n"
        << "        COMPREPLY=( $(compgen -f -- \"$cur\") )\n"
        << "    elif [[ \"$cur\" == -* ]]; then\n"
        << "        COMPREPLY=( $(compgen -W \"$(" << prefix << "_options \"$cmdpath\")\" -- \"$cur\") )\n"
        << "    else\n"
        << "        COMPREPLY=( $(compgen -W \"$(" << prefix << "_subcommands \"$cmdpath\")\" -- \"$cur\") )\n"
        << "    fi\n"
        << "    return 0\n"
        << "}\n\n"
        << "complete -F " << prefix << " " << tree.program << "\n";
    return out.str();
}

// Same plan as bash, but zsh counts words from 1, so the program is word 1 and the walk starts at
// 2. zsh does not split plain parameters, hence `${=values}` for the choices.
std::string CompletionScripts::zsh(const CompletionTree& tree) {
    std::string prefix = functionPrefix(tree);
    // The script's tail serves two ways of loading. Autoloaded from $fpath, the file itself runs
    // as the function, so it must call the one it has just defined; sourced, it only registers
    // that function with compdef.
    std::ostringstream out;
    // `#compdef` has to be the very first line, since that is where compinit looks for it.
    out << "#compdef " << tree.program << "\n# zsh completion for " << tree.program << "\n\n"
        << lookupFunctions(tree, prefix) << "\n";
    // `path` is zsh's PATH array, so the command path is called cmdpath here too. Unquoted command
    // substitutions are split into words by zsh as by bash.
    // File names come from the completion system's own _files.
    out << prefix << "() {\n"
        << "    local cur=\"${words[CURRENT]}\" cmdpath=\"\" i word sub values found=1\n"
        << "    for (( i = 2; i < CURRENT; i++ )); do\n"
        << "        word=\"${words[i]}\"\n"
        << "        for sub in $(" << prefix << "_subcommands \"$cmdpath\"); do\n"
        << "            if [[ \"$word\" == \"$sub\" ]]; then cmdpath=\"${cmdpath:+$cmdpath }$word\"; break; fi\n"
        << "        done\n"
        << "    done\n"
        << "    if (( CURRENT > 2 )); then\n"
        << "        values=\"$(" << prefix << "_values \"$cmdpath\" \"${words[CURRENT-1]}\")\"\n"
        << "        found=$?\n"
        << "    fi\n"
        << "    if (( found == 0 )); then\n"
        << "        compadd -- ${=values}\n"
        << "    elif (( found == 2 )) || { [[ \"$cur\" != -* ]] && " << prefix
        << "_file_arguments \"$cmdpath\"; }; then\n"
        << "        _files\n"
        << "    elif [[ \"$cur\" == -* ]]; then\n"
        << "        compadd -- $(" << prefix << "_options \"$cmdpath\")\n"
        << "    else\n"
        << "        compadd -- $(" << prefix << "_subcommands \"$cmdpath\")\n"
        << "    fi\n"
        << "}\n\n"
        << "if [[ \"${funcstack[1]}\" == " << prefix << " ]]; then\n"
        << "    " << prefix << " \"$@\"\n"
        << "else\n"
        << "    compdef " << prefix << " " << tree.program << "\n"
        << "fi\n";
    return out.str();
}

std::string CompletionScripts::fish(const CompletionTree& tree) {
    // Drops the single underscore and puts two in front: "_my_tool" becomes "__my_tool", the usual
    // form for helper functions in fish.
    std::string fn = "__" + functionPrefix(tree).substr(1);
    std::ostringstream out;
    out << "# fish completion for " << tree.program << "\n\n";
    out << "function " << fn << "_subcommands\n    switch \"$argv[1]\"\n";
    for (const auto& command : tree.commands) {
        // An arm without names would make printf print one empty line, which would count as a
        // subcommand.
        if (command.subcommands.empty()) continue;
        // printf repeats its format for each argument, giving one name per line; fish splits
        // command output at line ends.
        out << "        case " << fishQuoted(command.path) << "\n            printf '%s\\n'";
        for (const auto& name : subcommandNames(command)) out << " " << fishQuoted(name);
        out << "\n";
    }
    out << "    end\nend\n\n";
    // Rebuilds the command path from the finished words before the cursor, without the program
    // name. The closing `test` is the last command, so its status is the function's answer to the
    // `-n` conditions below.
    out << "function " << fn << "_at\n"
        << "    set -l cmdpath ''\n"
        << "    for word in (commandline -opc)[2..-1]\n"
        << "        if contains -- $word (" << fn << "_subcommands \"$cmdpath\")\n"
        << "            if test -z \"$cmdpath\"\n                set cmdpath $word\n"
        << "            else\n                set cmdpath \"$cmdpath $word\"\n            end\n"
        << "        end\n"
        << "    end\n"
        << "    test \"$cmdpath\" = \"$argv[1]\"\n"
        << "end\n\n";
    // Switches file names off for the whole program; the `-F` lines further down switch them on
    // again where a file is expected.
    out << "complete -c " << tree.program << " -f\n";
    for (const auto& command : tree.commands) {
        // Quoted twice: the path is one argument of the helper, and the whole call is one argument
        // of `-n`. The inner quotes are therefore escaped, as in `'__my_tool_at \'conflicts
        // fix\''`.
        std::string condition = "-n " + fishQuoted(fn + "_at " + fishQuoted(command.path));
        for (const auto& [name, help] : command.subcommands)
            out << "complete -c " << tree.program << " " << condition << " -a " << fishQuoted(name) << " -d "
                << fishQuoted(oneLine(help)) << "\n";
        // All spellings of an option go on one `complete` line, so fish shows them as one entry.
        // fish wants the names without dashes: "--manager" is written as `-l 'manager'`, "-m" as
        // `-s 'm'`.
        for (const auto& option : command.options) {
            out << "complete -c " << tree.program << " " << condition;
            for (const auto& name : option.names) {
                if (text::startsWith(name, "--"))
                    out << " -l " << fishQuoted(name.substr(2));
                else
                    out << " -s " << fishQuoted(name.substr(1));
            }
            // -r -F: the value is a file name; -x: a value that is no file name (fish would offer files).
            if (option.takesValue && option.fileNames) {
                out << " -r -F";
            } else if (option.takesValue) {
                out << " -x";
                // fish splits the `-a` text at blanks, so the choices can go in as one quoted
                // word.
                if (!option.choices.empty()) out << " -a " << fishQuoted(text::join(option.choices, " "));
            }
            out << " -d " << fishQuoted(oneLine(option.help)) << "\n";
        }
        if (command.fileArguments) out << "complete -c " << tree.program << " " << condition << " -F\n";
    }
    return out.str();
}

} // namespace brindlewick
