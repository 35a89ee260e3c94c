/*
 * Shows the handbook as an index, as one topic or in full, or exports it as Markdown. The parser
 * fills a GuideCommand object, and run() takes the first case that applies: export, all topics,
 * one topic, index. The language from --lang, or else the current one, governs what is shown in
 * the terminal, whereas an export covers all languages. Topics come from HelpLibrary and are laid
 * out by HelpRenderer.
 */
#include "cli/GuideCommand.hpp"

#include <memory>
#include <ostream>

#include <fmt/format.h>

#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/HelpRenderer.hpp"
#include "core/Context.hpp"
#include "core/output/TextStyle.hpp"
#include "core/output/TextTable.hpp"
#include "core/util/AtomicFile.hpp"
#include "core/util/FolderCreation.hpp"
#include "core/util/HomePaths.hpp"
#include "models/help/HelpTopic.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

std::string discussion() {
    auto example = [](const std::string& command, const std::string& explanation) {
        // Pads the command to 34 columns so that the explanations line up: "brindlewick guide" has
        // 17 characters and gets 17 spaces. The longest example has 31. A command over 34 would
        // not be cut but would push its explanation to the right.
        return fmt::format("  {:<34}{}", command, explanation);
    };
    return text::join({tr("Examples:", "Beispiele:"),
                       example("brindlewick guide", tr("list all topics", "alle Themen auflisten")),
                       example("brindlewick guide updating", tr("show one topic", "ein Thema anzeigen")),
                       example("brindlewick guide --all | less", tr("the whole handbook", "das ganze Handbuch")),
                       tr(example("brindlewick guide --lang de", "in German"),
                          example("brindlewick guide --lang en", "auf Englisch")),
                       example("brindlewick guide --export Docs",
                               tr("write Markdown files (en/ and de/)", "Markdown-Dateien schreiben (en/ und de/)"))},
                      "\n");
}

// The language is passed to each tr() call, as --lang may differ from the current language that
// tr() would use otherwise.
void printIndex(const Context& context, AppLanguage language) {
    Terminal terminal(context);
    bool colors = terminal.colorsEnabled();
    Terminal::ColorDepth depth = terminal.colorDepth();
    TextTable table(
        {{tr("Topic", "Thema", language), false, false, 4}, {tr("Title", "Titel", language), false, true, 4}});
    for (const HelpTopic& topic : HelpLibrary::topics())
        table.addRow({{topic.id, TextStyle::accent}, {topic.title(language), TextStyle::plain}});
    context.output() << TextStyles::heading(tr("Brindlewick Handbook", "Brindlewick-Handbuch", language), colors, depth)
                     << "\n\n"
                     << table.render(terminal.width(), colors, depth) << "\n\n"
                     << TextStyles::apply(TextStyle::dim,
                                          tr("Show a topic: brindlewick guide <topic>",
                                             "Thema anzeigen: brindlewick guide <thema>", language),
                                          colors, depth)
                     << "\n"
                     << std::flush;
}

} // namespace

// The options are bound to the fields of this object, so it must stay at its address until the
// parse and the run are over.
void GuideCommand::declare(cli::App& command) {
    command.footer(discussion());
    command.add_option("topic", topic, tr("Topic ID (see list).", "Themen-ID (siehe Liste)."));
    command.add_flag("--all", all, tr("Print all topics.", "Alle Themen ausgeben."));
    // The language by its name only: a mapping transformer would also take the enumeration's number.
    std::vector<std::string> languages;
    // The allowed names come from the same list that the callback searches, so a new language
    // needs no change here.
    for (AppLanguage language : AppLanguages::allCases()) languages.push_back(AppLanguages::rawValue(language));
    command
        .add_option_function<std::string>(
            "--lang",
            [this](const std::string& value) {
                // Leaves lang empty when the option is not given; run() then falls back to the
                // current language.
                for (AppLanguage language : AppLanguages::allCases())
                    if (AppLanguages::rawValue(language) == value) lang = language;
            },
            tr("Language: en or de (default: system).", "Sprache: en oder de (Standard: System)."))
        ->check(valueChoice(languages));
    command.add_option("--export", exportPath,
                       tr("Write the handbook as Markdown into this directory.",
                          "Das Handbuch als Markdown in dieses Verzeichnis schreiben."));
}

fs::path GuideCommand::exportMarkdown(const Context& context, const std::string& folder) {
    fs::path root = expandTilde(folder, context.homeDirectory);
    if (root.is_relative()) root = context.workingDirectory / root;
    root = root.lexically_normal();
    // Removes a trailing slash: Docs/ becomes /work/Docs/ in the working directory /work, has no
    // file name, and is cut to /work/Docs. The root folder is its own parent and stays as it is.
    if (root.has_parent_path() && !root.has_filename()) root = root.parent_path();
    const auto& topics = HelpLibrary::topics();
    for (AppLanguage language : AppLanguages::allCases()) {
        fs::path directory = root / AppLanguages::rawValue(language);
        createFolder(directory, 0755);
        std::string readme = tr("# Brindlewick Handbook", "# Brindlewick-Handbuch", language) + "\n\n";
        for (size_t n = 0; n < topics.size(); ++n) {
            // The number follows the order of the topics, so a listing by name keeps it: the first
            // topic with the id updating becomes 01-updating.md. Two digits keep this up to 99
            // topics.
            std::string name = fmt::format("{:02}-{}.md", n + 1, topics[n].id);
            writeFileAtomically(directory / name, topics[n].markdown(language), 0644, 0755);
            readme += fmt::format("{}. [{}]({})\n", n + 1, topics[n].title(language), name);
        }
        // Written after the topics, so that its links have their targets by then. They are bare
        // file names because the README lies in the same folder.
        writeFileAtomically(directory / "README.md", readme, 0644, 0755);
    }
    return root;
}

// The order of the tests settles combined options: --export wins over --all, and --all wins over a
// topic.
void GuideCommand::run(const Context& context) const {
    AppLanguage language = lang.value_or(L10n::language());
    std::ostream& out = context.output();
    if (exportPath) {
        fs::path written = exportMarkdown(context, *exportPath);
        out << tr("✓ Handbook written to " + written.string(), "✓ Handbuch nach " + written.string() + " geschrieben")
            << "\n"
            << std::flush;
        return;
    }
    Terminal terminal(context);
    if (all) {
        std::vector<std::string> rendered;
        for (const HelpTopic& topic : HelpLibrary::topics())
            rendered.push_back(HelpRenderer::render(topic, language, terminal));
        // A rendered topic ends without a line feed, so two of them make one empty line between
        // topics.
        out << text::join(rendered, "\n\n") << "\n" << std::flush;
        return;
    }
    if (topic) {
        // An exact id goes first, so that an earlier topic which merely matches the word cannot
        // hide it. Failing that, the first match in library order is taken, searched in the chosen
        // language.
        const HelpTopic* found = HelpLibrary::topic(*topic);
        if (!found)
            for (const HelpTopic& candidate : HelpLibrary::topics())
                if (candidate.matches(*topic, language)) {
                    // Keeps a pointer into the library's list, which therefore has to outlive this
                    // loop.
                    found = &candidate;
                    break;
                }
        if (!found)
            throw CLIError(tr("Unknown topic “" + *topic + "”. Run `brindlewick guide` for the list.",
                              "Unbekanntes Thema „" + *topic + "“. `brindlewick guide` zeigt die Liste."));
        out << HelpRenderer::render(*found, language, terminal) << "\n" << std::flush;
        return;
    }
    printIndex(context, language);
}

// The callback shares ownership of the object, so the fields bound by declare() stay valid after
// this function returns.
void registerGuideCommand(CommandLine& commandLine, cli::App& root) {
    auto command = std::make_shared<GuideCommand>();
    cli::App* app = commandLine.addCommand(root, "guide",
                                           tr("Detailed help – the same handbook as in the app.",
                                              "Ausführliche Hilfe – dasselbe Handbuch wie in der App."),
                                           [&commandLine, command] { command->run(commandLine.context()); });
    command->declare(*app);
}

} // namespace brindlewick
