#pragma once
// A document (a manifest, a receipt, a configuration file) whose format's library refused it. The message
// names the document and where reading stopped; the library's own description, which exists in English only,
// is part of the English message alone.
#include <cstddef>
#include <optional>
#include <string>

#include "models/LocalizedError.hpp"

namespace brindlewick {

class DocumentError : public LocalizedError {
  public:
    // Line and column as the library counts them, from 1.
    struct Position {
        std::size_t line = 0;
        std::size_t column = 0;
    };

    // "“<source>” is not valid <format> (line L, column C: <description>)"; without the description in
    // German.
    DocumentError(const std::string& source, const std::string& format, std::optional<Position> position,
                  const std::string& description);
};

} // namespace brindlewick
