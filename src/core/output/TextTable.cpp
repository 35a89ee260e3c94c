#include "core/output/TextTable.hpp"

#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "core/output/DisplayWidth.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

std::string spaces(int count) { return std::string(static_cast<size_t>(std::max(count, 0)), ' '); }

std::string padded(const std::string& text, int width, bool alignRight, int textWidth) {
    int padding = width - textWidth;
    return alignRight ? spaces(padding) + text : text + spaces(padding);
}

std::string padded(const std::string& text, int width, bool alignRight) {
    return padded(text, width, alignRight, displayWidth(text));
}

// Keeps characters from the start while they fit into width − 1 cells and appends "…". A wide character
// that would cross the limit is dropped, so the result can be one cell narrower than width. textWidth is
// the display width of text and becomes that of the result.
std::string cut(const std::string& text, int width, int& textWidth) {
    if (textWidth <= width) return text;
    std::string kept;
    // ASCII without a CR: every byte is a character of one cell, so no clusters need finding.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; })) {
        kept = text.substr(0, static_cast<std::size_t>(std::max(width - 1, 0)));
        textWidth = static_cast<int>(kept.size()) + 1;
        return kept + "…";
    }
    int used = 0;
    for (const std::string& cluster : graphemeClusters(text)) {
        int cells = clusterWidth(cluster);
        if (used + cells > width - 1) break;
        kept += cluster;
        used += cells;
    }
    std::string result = kept + "…";
    textWidth = displayWidth(result);
    return result;
}

void removeTrailingSpaces(std::string& line) {
    size_t end = line.find_last_not_of(' ');
    line.erase(end == std::string::npos ? 0 : end + 1);
}

bool givesWayFirst(TextTable::Content content) {
    return content == TextTable::Content::path || content == TextTable::Content::identifier ||
           content == TextTable::Content::description;
}

// A column is never narrowed below its title as printed (upper-cased): the title stays over its column, and
// the titles after it over theirs, instead of a wide title pushing the rest of the header line aside.
bool narrowable(const TextTable::Column& column, int width) {
    return column.flexible && column.content != TextTable::Content::version &&
           column.content != TextTable::Content::typed && width > column.minWidth &&
           width > displayWidth(text::uppercased(column.title));
}

// Narrows one cell at a time until the table fits or no column may give more: first the paths, IDs and
// descriptions, then the other flexible columns, each time the widest candidate (the leftmost among equals).
void shrink(std::vector<int>& widths, const std::vector<TextTable::Column>& columns, int gap, int maxWidth) {
    long total = 0;
    for (int width : widths) total += width;
    if (!widths.empty()) total += static_cast<long>(gap) * static_cast<long>(widths.size() - 1);
    long excess = total - maxWidth;
    for (bool firstRound : {true, false}) {
        while (excess > 0) {
            int chosen = -1;
            for (size_t i = 0; i < columns.size(); ++i) {
                if (!narrowable(columns[i], widths[i]) || (firstRound && !givesWayFirst(columns[i].content))) continue;
                if (chosen < 0 || widths[i] > widths[static_cast<size_t>(chosen)]) chosen = static_cast<int>(i);
            }
            if (chosen < 0) break;
            --widths[static_cast<size_t>(chosen)];
            --excess;
        }
    }
}

} // namespace

TextTable::TextTable(std::vector<Column> columns) : columns(std::move(columns)) {}

void TextTable::addRow(std::vector<Cell> cells) {
    if (cells.size() != columns.size()) std::abort();
    rows.push_back(std::move(cells));
}

namespace {

// The column widths for the widest cell of each column (measured as printed).
std::vector<int> widthsOf(const TextTable& table, std::vector<int> widest, std::optional<int> maxWidth) {
    for (size_t i = 0; i < table.columns.size(); ++i)
        // Measured as printed: upper-casing can lengthen a title ("Größe" becomes "GRÖSSE").
        widest[i] = std::max(widest[i], displayWidth(text::uppercased(table.columns[i].title)));
    if (maxWidth) shrink(widest, table.columns, table.gap, *maxWidth);
    return widest;
}

std::string headerLine(const TextTable& table, const std::vector<int>& widths, bool colors,
                       Terminal::ColorDepth depth) {
    std::string header;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i > 0) header += spaces(table.gap);
        header += padded(text::uppercased(table.columns[i].title), widths[i], table.columns[i].alignRight);
    }
    removeTrailingSpaces(header);
    return TextStyles::heading(header, colors, depth);
}

// One row's line; `texts` and `textWidths` are its cells' texts as printed and their display widths.
std::string rowLine(const TextTable& table, const std::vector<TextTable::Cell>& row, const std::string* texts,
                    const int* textWidths, const std::vector<int>& widths, bool colors, Terminal::ColorDepth depth) {
    std::string line;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i > 0) line += spaces(table.gap);
        int textWidth = textWidths[i];
        std::string shown = cut(texts[i], widths[i], textWidth);
        std::string cell = padded(shown, widths[i], table.columns[i].alignRight, textWidth);
        line += TextStyles::apply(row[i].style, cell, colors, depth);
    }
    removeTrailingSpaces(line);
    return line;
}

} // namespace

std::vector<int> TextTable::columnWidths(std::optional<int> maxWidth) const {
    std::vector<int> widest(columns.size(), 0);
    for (const auto& row : rows)
        for (size_t i = 0; i < columns.size(); ++i)
            widest[i] = std::max(widest[i], displayWidth(text::forTerminal(row[i].text)));
    return widthsOf(*this, std::move(widest), maxWidth);
}

std::string TextTable::render(std::optional<int> maxWidth, bool colors, Terminal::ColorDepth depth) const {
    // Every cell is cleaned and measured once.
    std::vector<std::string> cellTexts;
    std::vector<int> cellWidths;
    std::vector<int> widest(columns.size(), 0);
    cellTexts.reserve(rows.size() * columns.size());
    cellWidths.reserve(rows.size() * columns.size());
    for (const auto& row : rows)
        for (size_t i = 0; i < columns.size(); ++i) {
            cellTexts.push_back(text::forTerminal(row[i].text));
            cellWidths.push_back(displayWidth(cellTexts.back()));
            widest[i] = std::max(widest[i], cellWidths.back());
        }
    std::vector<int> widths = widthsOf(*this, std::move(widest), maxWidth);

    std::string result = headerLine(*this, widths, colors, depth);
    for (size_t row = 0; row < rows.size(); ++row) {
        result += "\n";
        size_t first = row * columns.size();
        result += rowLine(*this, rows[row], &cellTexts[first], &cellWidths[first], widths, colors, depth);
    }
    return result;
}

void TextTable::write(std::ostream& out, std::size_t count, const std::function<std::vector<Cell>(std::size_t)>& row,
                      std::optional<int> maxWidth, bool colors, Terminal::ColorDepth depth) const {
    std::vector<std::string> texts(columns.size());
    std::vector<int> textWidths(columns.size());
    auto measure = [&](const std::vector<Cell>& cells) {
        if (cells.size() != columns.size()) std::abort();
        for (size_t i = 0; i < columns.size(); ++i) {
            texts[i] = text::forTerminal(cells[i].text);
            textWidths[i] = displayWidth(texts[i]);
        }
    };
    std::vector<int> widest(columns.size(), 0);
    for (std::size_t index = 0; index < count; ++index) {
        measure(row(index));
        for (size_t i = 0; i < columns.size(); ++i) widest[i] = std::max(widest[i], textWidths[i]);
    }
    std::vector<int> widths = widthsOf(*this, std::move(widest), maxWidth);

    out << headerLine(*this, widths, colors, depth) << "\n";
    for (std::size_t index = 0; index < count; ++index) {
        std::vector<Cell> cells = row(index);
        measure(cells);
        out << rowLine(*this, cells, texts.data(), textWidths.data(), widths, colors, depth) << "\n";
    }
}

} // namespace brindlewick
