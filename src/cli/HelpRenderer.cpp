/*
 * Renders a topic in two stages: inlineMarkdown turns the markup inside a text into escape
 * sequences or plain words, then wrap breaks the result into lines by visible width. render()
 * picks the prefix and indent for each kind of block and joins everything at the end. The order
 * matters, as wrapping has to see the text without its markup to count columns correctly.
 */
#include "cli/HelpRenderer.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/output/DisplayWidth.hpp"
#include "core/output/TextStyle.hpp"
#include "core/output/TextTable.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::HelpRenderer {

namespace {

// Columns as the handbook counts them: one per user-perceived character, escape sequences excluded.
int visibleLength(std::string_view text) { return static_cast<int>(graphemeClusters(withoutSGR(text)).size()); }

// Repeats a whole string and not a char, because the rule's "─" takes several bytes in UTF-8. A
// count of zero or less gives an empty string.
std::string repeated(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

} // namespace

int wrapWidth(const Terminal& terminal) {
    auto width = terminal.width();
    return width ? std::min(*width, 100) : 90;
}

std::string inlineMarkdown(std::string_view text, bool colors, Terminal::ColorDepth depth) {
    static const Regex link(R"(\[([^\]]+)\]\(([^)]+)\))");
    static const Regex bold(R"(\*\*([^*]+)\*\*)");
    static const Regex code("`([^`]+)`");
    static const Regex italic(R"((^|\s)\*([^*\s][^*]*)\*)");
    // Links have to go first: escape sequences contain an opening bracket, which the link pattern
    // could take for the start of a link if bold or code were styled before.
    std::string out = link.replace(text, "$1 ($2)");
    // The style is applied to the placeholder, so the replacement text already carries the escape
    // sequences around the captured words.
    out = bold.replace(out, TextStyles::apply(TextStyle::bold, "$1", colors, depth));
    out = code.replace(out, TextStyles::apply(TextStyle::info, "$1", colors, depth));
    // $1 puts back the white space that the pattern consumed: "a *b* c" becomes "a b c", while
    // "2*3*4" keeps its asterisks.
    return italic.replace(out, "$1$2");
}

std::string wrap(std::string_view text, int width, const std::string& indent, const std::optional<std::string>& first) {
    std::vector<std::string> lines;
    std::string line = first.value_or(indent);
    int lineWidth = visibleLength(line);
    bool holdsWord = false;
    for (const std::string& word : text::split(text, " ", true)) {
        int wordWidth = visibleLength(word);
        // The 1 is the space before the word. At width 10, "alpha beta" fits exactly (5 + 1 + 4)
        // and "gamma" starts a new line. Without holdsWord, a first word that is too wide would
        // leave a line with nothing but its prefix.
        if (holdsWord && lineWidth + 1 + wordWidth > width) {
            lines.push_back(line);
            line = indent + word;
            lineWidth = visibleLength(indent) + wordWidth;
        } else {
            if (holdsWord) {
                line += " ";
                ++lineWidth;
            }
            line += word;
            lineWidth += wordWidth;
        }
        holdsWord = true;
    }
    // Runs for an empty text too, which then gives just the prefix.
    lines.push_back(line);
    return text::join(lines, "\n");
}

std::string render(const HelpTopic& topic, AppLanguage language, const Terminal& terminal) {
    bool colors = terminal.colorsEnabled();
    Terminal::ColorDepth depth = terminal.colorDepth();
    int width = wrapWidth(terminal);
    auto styled = [&](TextStyle style, std::string_view text) { return TextStyles::apply(style, text, colors, depth); };

    const std::string& title = topic.title(language);
    std::vector<std::string> lines;
    lines.push_back(TextStyles::heading(text::uppercased(title), colors, depth));
    // At least 20 columns but no more than the width: a title of 8 gets 20, one of 30 gets 30, and
    // a width of 15 limits both to 15.
    int ruleLength = std::min(std::max(visibleLength(title), 20), width);
    lines.push_back(styled(TextStyle::dim, repeated("─", ruleLength)));

    for (const MarkdownBlock& block : MarkdownBlock::parse(topic.body(language))) {
        lines.emplace_back();
        switch (block.kind) {
        case MarkdownBlock::Kind::heading:
            // Inline colours are off so that the heading style covers the whole line unbroken.
            lines.push_back(TextStyles::heading(inlineMarkdown(block.text, false, depth), colors, depth));
            break;
        case MarkdownBlock::Kind::paragraph:
            lines.push_back(wrap(inlineMarkdown(block.text, colors, depth), width, ""));
            break;
        case MarkdownBlock::Kind::bullets:
            for (const std::string& item : block.items)
                lines.push_back(wrap(inlineMarkdown(item, colors, depth), width, "    ", "  • "));
            break;
        case MarkdownBlock::Kind::numbered:
            for (size_t n = 0; n < block.items.size(); ++n)
                lines.push_back(
                    wrap(inlineMarkdown(block.items[n], colors, depth), width, "    ", fmt::format("  {}. ", n + 1)));
            break;
        case MarkdownBlock::Kind::code:
            for (const std::string& code : text::split(block.text, "\n"))
                lines.push_back(styled(TextStyle::info, "    " + code));
            break;
        case MarkdownBlock::Kind::note:
            // The bar is part of the text and takes two columns, the same as the indent of the
            // lines after it.
            lines.push_back(
                wrap(styled(TextStyle::accent, "▌ ") + inlineMarkdown(block.text, colors, depth), width, "  "));
            break;
        case MarkdownBlock::Kind::table: {
            std::vector<TextTable::Column> columns;
            for (const std::string& cell : block.header)
                columns.push_back({inlineMarkdown(cell, false, depth), false, true, 6});
            TextTable table(columns);
            for (const auto& row : block.rows) {
                std::vector<TextTable::Cell> cells;
                // Runs over the columns and not the row: a short row is filled up with empty
                // cells, and surplus cells are dropped.
                for (size_t i = 0; i < columns.size(); ++i)
                    cells.push_back({i < row.size() ? inlineMarkdown(row[i], false, depth) : "", TextStyle::plain});
                table.addRow(std::move(cells));
            }
            for (const std::string& line : text::split(table.render(width, colors, depth), "\n"))
                lines.push_back("  " + line);
            break;
        }
        }
    }
    return text::join(lines, "\n");
}

} // namespace brindlewick::HelpRenderer
