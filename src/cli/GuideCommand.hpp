#pragma once
// `guide`: the handbook in the terminal. Without arguments an index of the topics, with a topic id or a
// search word one topic, with --all every topic, and with --export the whole handbook as Markdown files in
// both languages.
#include <filesystem>
#include <optional>
#include <string>

namespace brindlewick::cli {
class App;
class Option;
} // namespace brindlewick::cli

#include "models/L10n.hpp"

namespace brindlewick {

struct Context;
class CommandLine;

struct GuideCommand {
    std::optional<std::string> topic;
    bool all = false;
    std::optional<AppLanguage> lang;
    std::optional<std::string> exportPath;

    void declare(cli::App& command);
    // Prints to standard output. An unknown topic throws CLIError; a folder or file that cannot be written
    // during an export throws that error (files written before it stay).
    void run(const Context& context) const;

    // Writes <folder>/en and <folder>/de: one "NN-<id>.md" per topic and a README.md linking them, each
    // written atomically. Returns the absolute path of the folder.
    static std::filesystem::path exportMarkdown(const Context& context, const std::string& folder);
};

void registerGuideCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
