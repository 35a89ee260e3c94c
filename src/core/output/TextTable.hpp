#pragma once
// A plain-text table that fits the terminal width: flexible columns are narrowed (widest first) and their
// cells cut with "…"; paths, IDs and descriptions give way before names and other texts, and a version is
// never cut, since a cut version reads as another version, nor is a value a printed command takes. A plain value:
// rendering has no side effects and writes nothing; callers print what render returns, usually
// `table.render(terminal.width(), terminal.colorsEnabled(), terminal.colorDepth())` followed by a newline on standard
// output.
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/output/TextStyle.hpp"

namespace brindlewick {

struct TextTable {
    // What a column holds decides the order in which it gives way to a narrow terminal.
    enum class Content {
        // Names and other texts: narrowed (when flexible) once the long values below are at their minimum.
        text,
        // Never narrowed, flexible or not.
        version,
        // What a printed command asks the user to type (an ID, a label, a path it takes): never narrowed
        // either, since a cut value names nothing. The other columns give way; where they cannot give
        // enough, the line is longer than the width and the terminal wraps it.
        typed,
        // Long values a reader can do without the end of: narrowed first (when flexible).
        path,
        identifier,
        description,
    };
    struct Column {
        std::string title;
        bool alignRight = false;
        // The column may be narrowed to fit the width, never below minWidth.
        bool flexible = false;
        int minWidth = 0;
        Content content = Content::text;
    };
    struct Cell {
        std::string text;
        TextStyle style = TextStyle::plain;
    };

    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;
    // Spaces between columns.
    int gap = 3;

    explicit TextTable(std::vector<Column> columns);

    // Appends a row. A row must have exactly one cell per column; every caller builds its rows from its
    // own column list, so another count is a programming error and stops the program.
    void addRow(std::vector<Cell> cells);

    // The header line (titles upper-cased and measured as printed, never cut) and one line per row, joined by "\n",
    // without a final newline. Without maxWidth the table is never narrowed; when the flexible columns cannot give
    // enough the table stays wider than maxWidth. Plain trailing spaces are removed from every line.
    // Control characters in cell texts (other than tab) are removed, since cells carry text from outside.
    std::string render(std::optional<int> maxWidth, bool colors, Terminal::ColorDepth depth) const;
    // As render, for a table too long to hold in memory: the rows are not those of `rows` but made by `row(i)`
    // for each i below count, which is asked twice for every row (once to measure the columns, once for its
    // line) and must give the same cells both times. Each line goes to `out` as soon as it is made, followed
    // by "\n" (the last one too).
    void write(std::ostream& out, std::size_t count, const std::function<std::vector<Cell>(std::size_t)>& row,
               std::optional<int> maxWidth, bool colors, Terminal::ColorDepth depth) const;

    // The column widths render uses: the natural widths, narrowed to maxWidth when given.
    std::vector<int> columnWidths(std::optional<int> maxWidth) const;
};

} // namespace brindlewick
