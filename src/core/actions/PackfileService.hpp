#pragma once
// When two package records count as the same package. Used to mark search hits that are already
// installed (and, with packfiles, to find what is missing on this Mac).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/Packfile.hpp"

namespace brindlewick {

// Why a file could not be read as a packfile.
class PackfileError : public LocalizedError {
  public:
    // "The packfile could not be read: <message>"
    static PackfileError unreadable(const std::string& message);
    // "Packfile schema version <n> is not supported by this version of Brindlewick."
    static PackfileError unsupportedVersion(std::int64_t version);
    // "This is not a Brindlewick packfile."
    static PackfileError wrongFormat();

  private:
    using LocalizedError::LocalizedError;
};

struct PackfileService {
    // The keys of a package of that manager, each prefixed with the manager's raw value and ":", so packages
    // of different managers never match. The name is not used.
    // - pip, pipx: the identifier lower-cased with "_" and "." as "-";
    // - brew: the identifier, and its last "/"-component (a tapped formula matches its short name);
    // - go: the identifier before the first "@";
    // - every other manager: the identifier unchanged.
    static std::vector<std::string> matchKeys(ManagerKind manager, const std::string& identifier,
                                              const std::string& name);
    // The keys of an installed package.
    static std::vector<std::string> matchKeys(const ManagedPackage& package);

    // Bytes to a checked packfile: JSON that is not a packfile is wrongFormat, bytes that are not JSON
    // unreadable with the decoder's description; a format other than "brindlewick-packfile" is wrongFormat,
    // schema version 3 or more unsupportedVersion. Throws only PackfileError.
    static Packfile decode(std::string_view data);
    // The JSON packfile in that file (never a Brewfile); a read failure is unreadable with the system's
    // description. Throws only PackfileError.
    static Packfile load(const std::filesystem::path& file);
};

} // namespace brindlewick
