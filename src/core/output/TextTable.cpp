#include "core/output/TextTable.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/output/DisplayWidth.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

std::string spaces(int count) {
    return std::string(static_cast<size_t>(std::max(count, 0)), ' ');
}

std::string padded(const std::string& text, int width, bool alignRight) {
    int padding = width - displayWidth(text);
    return alignRight ? spaces(padding) + text : text + spaces(padding);
}

// Keeps characters from the start while they fit into width − 1 cells and appends "…". A wide character
// that would cross the limit is dropped, so the result can be one cell narrower than width.
std::string cut(const std::string& text, int width) {
    if (displayWidth(text) <= width) return text;
    std::string kept;
    int used = 0;
    for (const std::string& cluster : graphemeClusters(text)) {
        int cells = clusterWidth(cluster);
        if (used + cells > width - 1) break;
        kept += cluster;
        used += cells;
    }
    return kept + "…";
}

void removeTrailingSpaces(std::string& line) {
    size_t end = line.find_last_not_of(' ');
    line.erase(end == std::string::npos ? 0 : end + 1);
}

// Narrows the widest flexible column (the leftmost among equals) one cell at a time until the table fits or
// no flexible column is above its minimum.
void shrink(std::vector<int>& widths, const std::vector<TextTable::Column>& columns, int gap, int maxWidth) {
    long total = 0;
    for (int width : widths)
        total += width;
    if (!widths.empty()) total += static_cast<long>(gap) * static_cast<long>(widths.size() - 1);
    long excess = total - maxWidth;
    while (excess > 0) {
        int chosen = -1;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!columns[i].flexible || widths[i] <= columns[i].minWidth) continue;
            if (chosen < 0 || widths[i] > widths[static_cast<size_t>(chosen)]) chosen = static_cast<int>(i);
        }
        if (chosen < 0) return;
        --widths[static_cast<size_t>(chosen)];
        --excess;
    }
}

} // namespace

TextTable::TextTable(std::vector<Column> columns) : columns(std::move(columns)) {}

void TextTable::addRow(std::vector<Cell> cells) {
    if (cells.size() != columns.size()) std::abort();
    rows.push_back(std::move(cells));
}

std::vector<int> TextTable::columnWidths(std::optional<int> maxWidth) const {
    std::vector<int> widths;
    widths.reserve(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        int width = displayWidth(columns[i].title);
        for (const auto& row : rows)
            width = std::max(width, displayWidth(text::withoutControlCharacters(row[i].text)));
        widths.push_back(width);
    }
    if (maxWidth) shrink(widths, columns, gap, *maxWidth);
    return widths;
}

std::string TextTable::render(std::optional<int> maxWidth, bool colors, Terminal::ColorDepth depth) const {
    std::vector<int> widths = columnWidths(maxWidth);
    std::string separator = spaces(gap);

    std::string header;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) header += separator;
        header += padded(text::uppercased(columns[i].title), widths[i], columns[i].alignRight);
    }
    removeTrailingSpaces(header);
    std::string result = TextStyles::heading(header, colors, depth);

    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) line += separator;
            std::string cell = padded(cut(text::withoutControlCharacters(row[i].text), widths[i]), widths[i],
                                      columns[i].alignRight);
            line += TextStyles::apply(row[i].style, cell, colors, depth);
        }
        removeTrailingSpaces(line);
        result += "\n";
        result += line;
    }
    return result;
}

} // namespace brindlewick
