#pragma once
#include <string>

#include "models/LocalizedError.hpp"

namespace brindlewick {

// A command could not be run with administrator rights.
class PrivilegeError : public LocalizedError {
  public:
    enum class Kind { failed, cancelled, authenticationFailed };

    // "Running with administrator rights failed: <message>"
    static PrivilegeError failed(const std::string& message);
    // The user cancelled the administrator dialog.
    static PrivilegeError cancelled();
    // sudo did not accept the password (or could not be started).
    static PrivilegeError authenticationFailed();

    Kind kind() const noexcept { return kind_; }
    const std::string& detail() const noexcept { return detail_; }
    bool operator==(const PrivilegeError& other) const { return kind_ == other.kind_ && detail_ == other.detail_; }

  private:
    PrivilegeError(Kind kind, std::string detail, std::string english, std::string german)
        : LocalizedError(std::move(english), std::move(german)), kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

inline PrivilegeError PrivilegeError::failed(const std::string& message) {
    return PrivilegeError(Kind::failed, message, "Running with administrator rights failed: " + message,
                          "Ausführen mit Administratorrechten fehlgeschlagen: " + message);
}
inline PrivilegeError PrivilegeError::cancelled() {
    return PrivilegeError(Kind::cancelled, "", "Administrator authorization was cancelled.",
                          "Administrator-Freigabe wurde abgebrochen.");
}
inline PrivilegeError PrivilegeError::authenticationFailed() {
    return PrivilegeError(Kind::authenticationFailed, "", "Administrator authentication failed.",
                          "Administrator-Anmeldung fehlgeschlagen.");
}

} // namespace brindlewick
