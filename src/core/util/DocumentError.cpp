/*
 * Builds the English and German texts for a refused document and hands both to LocalizedError;
 * position and description may each be absent.
 */
#include "core/util/DocumentError.hpp"

namespace brindlewick {

namespace {

std::string englishMessage(const std::string& source, const std::string& format,
                           const std::optional<DocumentError::Position>& position, const std::string& description) {
    std::string where;
    if (position) where = "line " + std::to_string(position->line) + ", column " + std::to_string(position->column);
    if (!description.empty()) where += (where.empty() ? "" : ": ") + description;
    return "“" + source + "” is not valid " + format + (where.empty() ? "" : " (" + where + ")");
}

std::string germanMessage(const std::string& source, const std::string& format,
                          const std::optional<DocumentError::Position>& position) {
    std::string message = "„" + source + "“ ist kein gültiges " + format;
    // Without a position the sentence ends after the format, even when a description was given.
    if (position)
        message += " (Zeile " + std::to_string(position->line) + ", Spalte " + std::to_string(position->column) + ")";
    return message;
}

} // namespace

DocumentError::DocumentError(const std::string& source, const std::string& format, std::optional<Position> position,
                             const std::string& description)
    : LocalizedError(englishMessage(source, format, position, description), germanMessage(source, format, position)) {}

} // namespace brindlewick
