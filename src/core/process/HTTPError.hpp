#pragma once
#include <string>

#include "models/LocalizedError.hpp"

namespace brindlewick {

// A request that did not give a usable answer: no connection, a name not resolved, the time limit, a TLS
// failure, a refused address, or a status outside 200–299 other than 404 (reason "HTTP <code>").
class HTTPError : public LocalizedError {
  public:
    HTTPError(std::string host, std::string reason);
    const std::string& host() const noexcept { return host_; }
    const std::string& reason() const noexcept { return reason_; }

  private:
    std::string host_;
    std::string reason_;
};

} // namespace brindlewick
