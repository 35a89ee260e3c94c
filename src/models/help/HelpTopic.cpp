/*
 * Holds the handbook in English and German and breaks Markdown text into typed blocks. The topics
 * are built together on first use, from a fixed table and the embedded text files, and are then
 * shared; finding a topic by its id searches that one list. Parsing is separate from this: the
 * text is fed line by line to a parser that gathers related lines and emits a block once the group
 * ends. The caller has to finish the parser after the last line, or a group still open would be
 * lost.
 */
#include "models/help/HelpTopic.hpp"

#include <stdexcept>

#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

HelpTopic::HelpTopic(std::string id, std::string symbol, LocalizedText title, LocalizedText body)
    : id(std::move(id)), symbol(std::move(symbol)), titleEN(std::move(title.en)), titleDE(std::move(title.de)),
      bodyEN(std::move(body.en)), bodyDE(std::move(body.de)) {}

// Any language other than German gets the English text.
const std::string& HelpTopic::title(AppLanguage language) const {
    return language == AppLanguage::de ? titleDE : titleEN;
}

const std::string& HelpTopic::body(AppLanguage language) const { return language == AppLanguage::de ? bodyDE : bodyEN; }

// The stored body lacks its file's final line feed, so the one added here restores it.
std::string HelpTopic::markdown(AppLanguage language) const {
    return "# " + title(language) + "\n\n" + body(language) + "\n";
}

// Looks for the query as one piece of text, ignoring case, in the title and body of the given
// language and in the id. Text in the other language is not searched, and an empty query matches
// every topic.
bool HelpTopic::matches(std::string_view query, AppLanguage language) const {
    if (query.empty()) return true;
    std::string needle = text::lowercased(query);
    // The pointers avoid copying whole bodies; they stay valid because title and body return
    // references to members.
    for (const std::string* haystack : {&title(language), &body(language), &id})
        if (text::contains(text::lowercased(*haystack), needle)) return true;
    return false;
}

// Like the other factories below, fills only the fields its kind uses and leaves the rest at their
// defaults.
MarkdownBlock MarkdownBlock::heading(int level, std::string text) {
    MarkdownBlock block;
    block.kind = Kind::heading;
    block.level = level;
    block.text = std::move(text);
    return block;
}

MarkdownBlock MarkdownBlock::paragraph(std::string text) {
    MarkdownBlock block;
    block.kind = Kind::paragraph;
    block.text = std::move(text);
    return block;
}

MarkdownBlock MarkdownBlock::bullets(std::vector<std::string> items) {
    MarkdownBlock block;
    block.kind = Kind::bullets;
    block.items = std::move(items);
    return block;
}

MarkdownBlock MarkdownBlock::numbered(std::vector<std::string> items) {
    MarkdownBlock block;
    block.kind = Kind::numbered;
    block.items = std::move(items);
    return block;
}

MarkdownBlock MarkdownBlock::code(std::string text) {
    MarkdownBlock block;
    block.kind = Kind::code;
    block.text = std::move(text);
    return block;
}

MarkdownBlock MarkdownBlock::note(std::string text) {
    MarkdownBlock block;
    block.kind = Kind::note;
    block.text = std::move(text);
    return block;
}

// The header is kept apart from the rows; rows holds the data rows only.
MarkdownBlock MarkdownBlock::table(std::vector<std::string> header, std::vector<std::vector<std::string>> rows) {
    MarkdownBlock block;
    block.kind = Kind::table;
    block.header = std::move(header);
    block.rows = std::move(rows);
    return block;
}

namespace {

// Recognises the line under a table header, such as "|---|:--:|". A row of nothing but bars and
// blanks counts as one too.
bool isSeparatorRow(const std::string& row) {
    for (char c : row)
        if (c != '|' && c != '-' && c != ':' && c != ' ') return false;
    return true;
}

// The outer bars go first, as they would otherwise give empty cells at both ends: "| a | b |"
// becomes " a | b " and then "a" and "b".
std::vector<std::string> tableCells(const std::string& row) {
    std::string line = text::trimmedBlanks(row);
    size_t first = line.find_first_not_of('|');
    // A row of bars alone has no first or last cell character, so the substring below could not be
    // formed.
    if (first == std::string::npos) return {""};
    size_t last = line.find_last_not_of('|');
    line = line.substr(first, last - first + 1);
    std::vector<std::string> cells;
    for (const std::string& cell : text::split(line, "|")) cells.push_back(text::trimmedBlanks(cell));
    return cells;
}

// Turns lines into blocks with one open group at a time. At most one of the five collecting
// vectors holds anything, and all are empty while a code fence is open. Each branch that starts a
// group flushes first to keep this true, which also keeps the blocks in the order of the text.
class BlockParser {
  public:
    std::vector<MarkdownBlock> blocks;

    // The order of the tests matters: an open fence takes everything, markers at the start of a
    // line come next, and only a line without a marker can continue a list item or a paragraph.
    void line(const std::string& raw) {
        std::string trimmed = text::trimmedBlanks(raw);
        if (code_) {
            // The trimmed text is tested, so an indented fence closes the block as well.
            if (text::startsWith(trimmed, "```")) {
                blocks.push_back(MarkdownBlock::code(text::join(*code_, "\n")));
                code_.reset();
            } else {
                // The untrimmed line is stored so that code keeps its indentation; blank lines
                // inside the fence are kept too.
                code_->push_back(raw);
            }
            return;
        }
        if (text::startsWith(trimmed, "```")) {
            flush();
            // Whatever follows the opening backticks, such as a language name, is dropped.
            code_.emplace();
        } else if (trimmed.empty()) {
            flush();
        } else if (trimmed.front() == '#') {
            flush();
            // The index of the first other character equals the number of # signs: "## Title"
            // gives level 2 and the text "Title".
            size_t level = trimmed.find_first_not_of('#');
            // A line of # signs only becomes a heading with empty text.
            if (level == std::string::npos) level = trimmed.size();
            blocks.push_back(
                MarkdownBlock::heading(static_cast<int>(level), text::trimmedBlanks(trimmed.substr(level))));
        } else if (text::startsWith(trimmed, "- ") || text::startsWith(trimmed, "* ")) {
            // Flushes only when a new list begins, so neighbouring items end up in one block.
            if (bullets_.empty()) flush();
            // The marker was looked for in the trimmed line, so an indented "- " starts another
            // item of the same flat list.
            bullets_.push_back(trimmed.substr(2));
        } else if (auto item = numberedItem(trimmed)) {
            if (numbered_.empty()) flush();
            numbered_.push_back(*item);
        } else if (trimmed.front() == '>') {
            if (notes_.empty()) flush();
            // Successive quoted lines are gathered here and later joined with blanks into a single
            // note.
            notes_.push_back(text::trimmedBlanks(trimmed.substr(1)));
        } else if (trimmed.front() == '|') {
            if (rows_.empty()) flush();
            rows_.push_back(trimmed);
        } else if (!bullets_.empty() && text::startsWith(raw, "  ")) {
            bullets_.back() += " " + trimmed;
        } else if (!numbered_.empty() && text::startsWith(raw, "  ")) {
            numbered_.back() += " " + trimmed;
        } else {
            // Unindented text ends a list, note or table. An open paragraph is left out of the
            // test so that successive text lines join into one paragraph.
            if (!bullets_.empty() || !numbered_.empty() || !notes_.empty() || !rows_.empty()) flush();
            paragraph_.push_back(trimmed);
        }
    }

    void finish() {
        // A fence that is never closed still yields a code block with everything up to the end of
        // the text.
        if (code_) {
            blocks.push_back(MarkdownBlock::code(text::join(*code_, "\n")));
            code_.reset();
        }
        flush();
    }

  private:
    static std::optional<std::string> numberedItem(const std::string& trimmed) {
        // Only the text after the number is captured: "10. Install" gives "Install", and the
        // number itself is lost. "1.5 GB" does not match because a blank must follow the dot.
        static const Regex pattern(R"(^\d+\.\s+(.*)$)");
        try {
            if (auto match = pattern.firstMatch(trimmed)) return match->group(1);
        } catch (const std::exception&) {
            // A line the pattern cannot take counts as not numbered.
        }
        return std::nullopt;
    }

    // Emits the open group, if there is one, and empties all the vectors so that the next group
    // starts fresh. Calling it with nothing collected has no effect.
    void flush() {
        if (!paragraph_.empty()) blocks.push_back(MarkdownBlock::paragraph(text::join(paragraph_, " ")));
        if (!bullets_.empty()) blocks.push_back(MarkdownBlock::bullets(bullets_));
        if (!numbered_.empty()) blocks.push_back(MarkdownBlock::numbered(numbered_));
        if (!notes_.empty()) blocks.push_back(MarkdownBlock::note(text::join(notes_, " ")));
        if (!rows_.empty()) {
            std::vector<std::vector<std::string>> kept;
            for (const std::string& row : rows_)
                if (!isSeparatorRow(row)) kept.push_back(tableCells(row));
            // A group made only of separator rows yields no table.
            if (!kept.empty()) {
                // The first row left is the header, whether or not a separator followed it: "| a |
                // b |", "|---|---|", "| 1 | 2 |" give the header a, b and one data row 1, 2.
                std::vector<std::string> header = kept.front();
                kept.erase(kept.begin());
                blocks.push_back(MarkdownBlock::table(std::move(header), std::move(kept)));
            }
        }
        paragraph_.clear();
        bullets_.clear();
        numbered_.clear();
        notes_.clear();
        rows_.clear();
    }

    std::vector<std::string> paragraph_, bullets_, numbered_, notes_, rows_;
    // Has a value exactly while a fence is open; an empty vector means an open fence with no lines
    // yet.
    std::optional<std::vector<std::string>> code_;
};

} // namespace

std::vector<MarkdownBlock> MarkdownBlock::parse(std::string_view body) {
    BlockParser parser;
    // Split at every line feed: a trailing line feed gives a last, empty line.
    size_t start = 0;
    while (true) {
        size_t end = body.find('\n', start);
        // The last piece has no line feed and runs to the end of the text. An empty body passes
        // one empty line and gives no blocks.
        parser.line(std::string(body.substr(start, end == std::string_view::npos ? body.npos : end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    parser.finish();
    return parser.blocks;
}

namespace {

struct TopicEntry {
    // Serves both as the lookup key and as the name of the two body files, so changing it means
    // renaming both.
    const char* id;
    const char* symbol;
    const char* titleEN;
    const char* titleDE;
};

// The handbook's chapters in their order; the bodies are the files en/<id>.md and de/<id>.md.
constexpr TopicEntry topicEntries[] = {
    {"getting-started", "sparkles", "Getting Started", "Erste Schritte"},
    {"app", "macwindow", "Using the App", "Die App benutzen"},
    {"install", "plus.magnifyingglass", "Search & Install", "Suchen & Installieren"},
    {"versions", "clock.arrow.circlepath", "Versions, Rollback & Reinstall",
     "Versionen, Zurücksetzen & Neu installieren"},
    {"release-notes", "doc.text.magnifyingglass", "What’s New Before Updating", "Was ist neu – vor dem Update"},
    {"background", "bell.badge", "Background Check & Menu Bar", "Hintergrundprüfung & Menüleiste"},
    {"adopt", "arrow.triangle.2.circlepath", "Take Over", "Übernehmen"},
    {"security", "checkmark.shield", "Security Check", "Sicherheitsprüfung"},
    {"services", "gearshape.2", "Services", "Dienste"},
    {"autostart", "power", "Launch Items", "Autostart"},
    {"conflicts", "arrow.triangle.merge", "Conflicts & PATH", "Konflikte & PATH"},
    {"doctor", "stethoscope", "Health Check", "Zustand prüfen"},
    {"history", "clock.arrow.circlepath", "History", "Verlauf"},
    {"library", "folder", "Notes & Profiles", "Notizen & Profile"},
    {"edits", "pencil.circle", "More Changes", "Weitere Änderungen"},
    {"updating", "arrow.up.circle", "Updating & Pinning", "Aktualisieren & Pinnen"},
    {"uninstalling", "trash", "Uninstalling & Dependencies", "Deinstallieren & Abhängigkeiten"},
    {"cleanup", "sparkles.rectangle.stack", "Cleaning Up", "Aufräumen"},
    {"unused", "moon.zzz", "Probably Unused", "Vermutlich ungenutzt"},
    {"backup", "externaldrive.badge.timemachine", "Backup & Restore", "Sichern & Wiederherstellen"},
    {"privileges", "lock.shield", "Administrator Rights & Security", "Administratorrechte & Sicherheit"},
    {"managers", "shippingbox", "Package Managers in Detail", "Paketmanager im Detail"},
    {"runtimes", "square.stack.3d.down.right", "Language Versions, SDKs & Docker", "Sprachversionen, SDKs & Docker"},
    {"cli", "terminal", "Command-Line Reference", "Befehlszeilen-Referenz"},
    {"automation", "gearshape.2", "JSON & Automation", "JSON & Automatisierung"},
    {"troubleshooting", "wrench.and.screwdriver", "Troubleshooting", "Fehlerbehebung"},
    {"about", "info.circle", "About Brindlewick", "Über Brindlewick"},
    {"disclaimer", "exclamationmark.shield", "Disclaimer", "Haftungsausschluss"},
};

// The body as stored: the file's text without its final line feed (files end with one, bodies do not).
std::string bodyOf(const std::string& language, const std::string& id) {
    auto file = HelpFiles::embedded(language + "/" + id + ".md");
    // Every topic has both files; the build embeds what the folder holds, so a missing one is a build fault.
    if (!file) throw std::logic_error("handbook file missing: " + language + "/" + id + ".md");
    std::string body(*file);
    // Removes a single line feed; any further ones at the end stay in the body.
    if (text::endsWith(body, "\n")) body.pop_back();
    return body;
}

} // namespace

// The list is built during the first call and never changed afterwards, so references and pointers
// into it remain valid. The language makes concurrent first calls wait for one another. If a body
// is missing, the exception reaches the caller and the next call tries again.
const std::vector<HelpTopic>& HelpLibrary::topics() {
    static const std::vector<HelpTopic> library = [] {
        std::vector<HelpTopic> list;
        for (const TopicEntry& entry : topicEntries)
            list.emplace_back(entry.id, entry.symbol, LocalizedText{entry.titleEN, entry.titleDE},
                              LocalizedText{bodyOf("en", entry.id), bodyOf("de", entry.id)});
        return list;
    }();
    return library;
}

// Compares ids exactly, including case, and returns null for an unknown one.
const HelpTopic* HelpLibrary::topic(std::string_view id) {
    for (const HelpTopic& topic : topics())
        if (topic.id == id) return &topic;
    return nullptr;
}

// Dereferences without a check, so the table must keep an entry with this id.
const HelpTopic& Disclaimer::topic() { return *HelpLibrary::topic("disclaimer"); }

} // namespace brindlewick
