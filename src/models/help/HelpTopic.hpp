#pragma once
// The handbook: its topics (one chapter each, in English and German), the small Markdown subset the bodies
// are written in, and the ordered library of all topics. Everything here is pure and safe to share between
// threads; the bodies are Markdown files beside this header, compiled into the program at build time.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/L10n.hpp"

namespace brindlewick {

// A text in both languages.
struct LocalizedText {
    std::string en;
    std::string de;
};

struct HelpTopic {
    // Short lower-case id with hyphens: the argument of `guide <topic>` and part of the export file names.
    std::string id;
    // The name of an image for graphical clients; the terminal never shows it.
    std::string symbol;
    std::string titleEN;
    std::string titleDE;
    // Bodies in the handbook Markdown subset; they do not repeat the title.
    std::string bodyEN;
    std::string bodyDE;

    HelpTopic(std::string id, std::string symbol, LocalizedText title, LocalizedText body);

    const std::string& title(AppLanguage language) const;
    const std::string& body(AppLanguage language) const;
    // A standalone Markdown document: "# " and the title, an empty line, the body and one final line feed.
    std::string markdown(AppLanguage language) const;
    // An empty query matches. Otherwise the query must occur, ignoring letter case but not accents, in the
    // title of the language, else in its body, else in the id.
    bool matches(std::string_view query, AppLanguage language) const;

    bool operator==(const HelpTopic&) const = default;
};

// One block of the handbook's Markdown subset.
struct MarkdownBlock {
    enum class Kind { heading, paragraph, bullets, numbered, code, note, table };

    Kind kind = Kind::paragraph;
    // heading: the number of leading "#".
    int level = 0;
    // heading, paragraph, code and note.
    std::string text;
    // bullets and numbered: the item texts (source numbers are not kept).
    std::vector<std::string> items;
    // table: the header cells and the rows, as written (rows may have more or fewer cells than the header).
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    static MarkdownBlock heading(int level, std::string text);
    static MarkdownBlock paragraph(std::string text);
    static MarkdownBlock bullets(std::vector<std::string> items);
    static MarkdownBlock numbered(std::vector<std::string> items);
    static MarkdownBlock code(std::string text);
    static MarkdownBlock note(std::string text);
    static MarkdownBlock table(std::vector<std::string> header, std::vector<std::vector<std::string>> rows);

    // The blocks of a body in document order. Never fails: every line lands somewhere.
    static std::vector<MarkdownBlock> parse(std::string_view body);

    bool operator==(const MarkdownBlock&) const = default;
};

namespace HelpLibrary {
// The 28 topics in handbook order (index, `guide --all`, export numbering). Built once.
const std::vector<HelpTopic>& topics();
// The topic whose id equals `id` exactly (case-sensitive), or nullptr.
const HelpTopic* topic(std::string_view id);
} // namespace HelpLibrary

namespace Disclaimer {
// Numbers the current wording of the disclaimer.
inline constexpr int version = 2;
// The library's `disclaimer` topic.
const HelpTopic& topic();
} // namespace Disclaimer

namespace HelpFiles {
// The Markdown file "<language>/<id>.md" as compiled into the program, or nothing when there is none.
// Defined in the source generated from the files at build time.
std::optional<std::string_view> embedded(std::string_view name);
} // namespace HelpFiles

} // namespace brindlewick
