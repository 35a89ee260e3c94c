#pragma once
// The one base of the tool's errors: every message exists in English and German and is answered in the
// language in force when it is read. Only the program entry turns errors into messages and exit codes.
#include <exception>
#include <string>

namespace brindlewick {

class LocalizedError : public std::exception {
public:
    LocalizedError(std::string english, std::string german)
        : english_(std::move(english)), german_(std::move(german)) {}

    // The message in the current language (see L10n).
    const char* what() const noexcept override;
    const std::string& english() const noexcept { return english_; }
    const std::string& german() const noexcept { return german_; }
    std::string message() const { return what(); }

private:
    std::string english_;
    std::string german_;
};

// A JSON document that does not have the shape its record requires: a missing required key, a wrong
// type, an unknown enumeration value or a malformed date. The whole document fails.
class DecodingError : public LocalizedError {
public:
    explicit DecodingError(const std::string& detail)
        : LocalizedError("The data could not be read: " + detail,
                         "Die Daten konnten nicht gelesen werden: " + detail) {}
};

} // namespace brindlewick
