#include "core/output/TextTable.hpp"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <ostream>

#include "core/output/DisplayWidth.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

std::string spaces(int count) { return std::string(static_cast<size_t>(std::max(count, 0)), ' '); }

void appendSpaces(std::string& out, int count) {
    if (count > 0) out.append(static_cast<size_t>(count), ' ');
}

std::string padded(const std::string& text, int width, bool alignRight) {
    int padding = width - displayWidth(text);
    return alignRight ? spaces(padding) + text : text + spaces(padding);
}

// Whether text::forTerminal gives the text back as it is and displayWidth counts one cell per byte: printable
// ASCII and tabs. Most cells are such, and are then neither copied nor measured further.
bool isPrintableASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return c == '\t' || (c >= 0x20 && c < 0x7F);
    });
}

// Keeps characters from the start while they fit into width − 1 cells and appends "…". A wide character
// that would cross the limit is dropped, so the result can be one cell narrower than width. textWidth is
// the display width of text and becomes that of the result.
std::string cut(std::string_view text, int width, int& textWidth) {
    if (textWidth <= width) return std::string(text);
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

// Removes the plain spaces at the end of `out` back to `lineStart`, where the line began.
void removeTrailingSpaces(std::string& out, size_t lineStart) {
    size_t end = out.size();
    while (end > lineStart && out[end - 1] == ' ') --end;
    out.resize(end);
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
    removeTrailingSpaces(header, 0);
    return TextStyles::heading(header, colors, depth);
}

// The cells of a table as printed (text::forTerminal) with their display widths, one per cell, row by row. A
// cell of printable ASCII is not copied: its text is a view of the cell's own, which must outlive the views.
// Every other cell is cleaned and measured once, into a text of its own here.
class PrintedCells {
  public:
    void reserve(size_t cells) {
        texts_.reserve(cells);
        widths_.reserve(cells);
    }
    // Forgets every cell: the next row starts afresh.
    void clear() {
        texts_.clear();
        widths_.clear();
        cleaned_.clear();
    }
    void add(const std::string& text) {
        if (isPrintableASCII(text)) {
            texts_.push_back(text);
            widths_.push_back(static_cast<int>(text.size()));
            return;
        }
        // A deque keeps its elements where they are, so the views of earlier cells stay valid.
        const std::string& shown = cleaned_.emplace_back(text::forTerminal(text));
        texts_.push_back(shown);
        widths_.push_back(displayWidth(shown));
    }
    const std::string_view* texts(size_t first) const { return &texts_[first]; }
    const int* widths(size_t first) const { return &widths_[first]; }
    int width(size_t cell) const { return widths_[cell]; }

  private:
    std::vector<std::string_view> texts_;
    std::vector<int> widths_;
    std::deque<std::string> cleaned_;
};

// Appends one row's line to `out`; `texts` and `textWidths` are its cells' texts as printed and their display
// widths. Without colours every cell is written straight into `out`.
void appendRowLine(std::string& out, const TextTable& table, const std::vector<TextTable::Cell>& row,
                   const std::string_view* texts, const int* textWidths, const std::vector<int>& widths, bool colors,
                   Terminal::ColorDepth depth) {
    size_t lineStart = out.size();
    std::string cell;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i > 0) appendSpaces(out, table.gap);
        int textWidth = textWidths[i];
        std::string shortened;
        std::string_view shown = texts[i];
        if (textWidth > widths[i]) {
            shortened = cut(shown, widths[i], textWidth);
            shown = shortened;
        }
        std::string& into = colors ? cell : out;
        if (colors) cell.clear();
        int padding = widths[i] - textWidth;
        if (table.columns[i].alignRight) appendSpaces(into, padding);
        into.append(shown);
        if (!table.columns[i].alignRight) appendSpaces(into, padding);
        if (colors) out += TextStyles::apply(row[i].style, cell, colors, depth);
    }
    removeTrailingSpaces(out, lineStart);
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
    PrintedCells cells;
    cells.reserve(rows.size() * columns.size());
    std::vector<int> widest(columns.size(), 0);
    size_t cell = 0;
    // The bytes beyond one a cell that the texts hold (UTF-8 sequences), for the reservation below.
    size_t extraBytes = 0;
    for (const auto& row : rows)
        for (size_t i = 0; i < columns.size(); ++i, ++cell) {
            cells.add(row[i].text);
            int width = cells.width(cell);
            widest[i] = std::max(widest[i], width);
            size_t bytes = cells.texts(cell)->size();
            if (bytes > static_cast<size_t>(width)) extraBytes += bytes - static_cast<size_t>(width);
        }
    std::vector<int> widths = widthsOf(*this, std::move(widest), maxWidth);

    std::string result = headerLine(*this, widths, colors, depth);
    // Without colours a line is at most its columns and gaps wide (a cell is cut to its column), plus the
    // bytes of its characters beyond one each, so one reservation holds the whole table.
    size_t lineWidth = 1;
    for (int width : widths) lineWidth += static_cast<size_t>(width) + static_cast<size_t>(gap);
    if (!colors) result.reserve(result.size() + rows.size() * lineWidth + extraBytes);
    for (size_t row = 0; row < rows.size(); ++row) {
        result += "\n";
        size_t first = row * columns.size();
        appendRowLine(result, *this, rows[row], cells.texts(first), cells.widths(first), widths, colors, depth);
    }
    return result;
}

void TextTable::write(std::ostream& out, std::size_t count, const std::function<std::vector<Cell>(std::size_t)>& row,
                      std::optional<int> maxWidth, bool colors, Terminal::ColorDepth depth) const {
    PrintedCells cells;
    auto measure = [&](const std::vector<Cell>& rowCells) {
        if (rowCells.size() != columns.size()) std::abort();
        cells.clear();
        for (size_t i = 0; i < columns.size(); ++i) cells.add(rowCells[i].text);
    };
    std::vector<int> widest(columns.size(), 0);
    for (std::size_t index = 0; index < count; ++index) {
        std::vector<Cell> rowCells = row(index);
        measure(rowCells);
        for (size_t i = 0; i < columns.size(); ++i) widest[i] = std::max(widest[i], cells.width(i));
    }
    std::vector<int> widths = widthsOf(*this, std::move(widest), maxWidth);

    out << headerLine(*this, widths, colors, depth) << "\n";
    std::string line;
    for (std::size_t index = 0; index < count; ++index) {
        std::vector<Cell> rowCells = row(index);
        measure(rowCells);
        line.clear();
        appendRowLine(line, *this, rowCells, cells.texts(0), cells.widths(0), widths, colors, depth);
        line += "\n";
        out << line;
    }
}

} // namespace brindlewick
