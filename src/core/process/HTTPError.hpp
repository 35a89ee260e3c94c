#pragma once
#include <string>

#include "models/LocalizedError.hpp"

namespace brindlewick {

// A request that did not give a usable answer: no connection, a name not resolved, the time limit, a TLS
// failure, a refused address, or a status outside 200–299 other than 404 (reason "HTTP <code>"), or libcurl
// whose set-up failed.
class HTTPError : public LocalizedError {
  public:
    // A reason that is the same in both languages ("HTTP 503", libcurl's own description).
    HTTPError(std::string host, std::string reason);
    // "<host> could not be reached: <reason>" with the reason in the language of the message.
    HTTPError(std::string host, std::string englishReason, const std::string& germanReason);
    const std::string& host() const noexcept { return host_; }
    // The English reason.
    const std::string& reason() const noexcept { return reason_; }

  private:
    std::string host_;
    std::string reason_;
};

// An answer with a status of 200–299 whose body cannot stand for what was asked (not the document expected,
// a value of the wrong type or form): "<host> gave an unusable answer: <reason>". A failed check as much as
// an HTTPError, never taken for "nothing there".
class AnswerError : public LocalizedError {
  public:
    AnswerError(const std::string& host, const std::string& englishReason, const std::string& germanReason);
};

} // namespace brindlewick
