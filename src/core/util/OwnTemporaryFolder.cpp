/*
 * Ties a uniquely named folder to the object's lifetime: the constructor makes it and keeps its
 * path, which the destructor hands to TreeRemoval.
 */
#include "core/util/OwnTemporaryFolder.hpp"

#include <stdlib.h>
#include <unistd.h> // mkdtemp: POSIX puts it in <stdlib.h>, macOS in <unistd.h>

#include "core/util/TreeRemoval.hpp"
#include "models/LocalizedError.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

OwnTemporaryFolder::OwnTemporaryFolder(const std::map<std::string, std::string>& environment,
                                       const std::string& purpose) {
    // An empty TMPDIR counts as unset, since an empty base would make the pattern relative to the
    // working directory.
    auto temporary = environment.find("TMPDIR");
    fs::path base =
        temporary != environment.end() && !temporary->second.empty() ? fs::path(temporary->second) : fs::path("/tmp");
    // mkdtemp replaces the six X in place, so this must be a writable string.
    std::string pattern = (base / ("brindlewick-" + purpose + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw LocalizedError("No folder of our own could be made in " + base.string(),
                             "In " + base.string() + " konnte kein eigener Ordner angelegt werden");
    path_ = pattern;
}

OwnTemporaryFolder::~OwnTemporaryFolder() { TreeRemoval::removeOwnFolder(path_); }

} // namespace brindlewick
