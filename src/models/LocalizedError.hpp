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
//
// The message is the tool's own text in the current language. A reason that exists only in English (a JSON
// library's description) is kept in detail() for a debug log and never shown, so German output carries no
// English words.
class DecodingError : public LocalizedError {
  public:
    // "The data could not be read: <reason>" with the reason in both languages.
    DecodingError(const std::string& englishReason, const std::string& germanReason)
        : LocalizedError("The data could not be read: " + englishReason,
                         "Die Daten konnten nicht gelesen werden: " + germanReason),
          detail_(englishReason) {}
    // Only "The data could not be read." is shown; `detail` stays for the debug log.
    explicit DecodingError(const std::string& detail)
        : LocalizedError("The data could not be read.", "Die Daten konnten nicht gelesen werden."), detail_(detail) {}

    const std::string& detail() const noexcept { return detail_; }

    static DecodingError missingKey(const std::string& key) {
        return {"missing key “" + key + "”", "Schlüssel „" + key + "“ fehlt"};
    }
    static DecodingError wrongType(const std::string& key) {
        return {"wrong type for key “" + key + "”", "falscher Typ für Schlüssel „" + key + "“"};
    }
    static DecodingError expectedInteger(const std::string& key) {
        return {"wrong type for key “" + key + "”: expected an integer",
                "falscher Typ für Schlüssel „" + key + "“: ganze Zahl erwartet"};
    }
    static DecodingError integerOutOfRange(const std::string& key) {
        return {"integer out of range for key “" + key + "”",
                "ganze Zahl außerhalb des Bereichs für Schlüssel „" + key + "“"};
    }
    static DecodingError expectedObject() { return {"expected an object", "Objekt erwartet"}; }
    static DecodingError expectedList() { return {"expected a list", "Liste erwartet"}; }
    // Text that is not JSON at all.
    static DecodingError malformed() { return {"not valid JSON", "kein gültiges JSON"}; }
    // JSON whose arrays and objects nest deeper than the reader follows (BrindlewickJSON::depthLimit).
    static DecodingError nestedTooDeep() { return {"nested too deeply", "zu tief verschachtelt"}; }
    static DecodingError invalidDate(const std::string& key) {
        return {"“" + key + "” is not a date of the form yyyy-MM-ddTHH:mm:ssZ",
                "„" + key + "“ ist kein Datum der Form yyyy-MM-ddTHH:mm:ssZ"};
    }
    static DecodingError unknownValue(const std::string& value) {
        return {"unknown value “" + value + "”", "unbekannter Wert „" + value + "“"};
    }

  private:
    std::string detail_;
};

} // namespace brindlewick
