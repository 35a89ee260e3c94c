#include "core/util/OwnTemporaryFolder.hpp"

#include <stdlib.h>
#include <unistd.h> // mkdtemp: POSIX puts it in <stdlib.h>, macOS in <unistd.h>

#include "core/adapters/ManagerEnvironment.hpp"
#include "core/util/TreeRemoval.hpp"
#include "models/LocalizedError.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

OwnTemporaryFolder::OwnTemporaryFolder(const std::map<std::string, std::string>& environment,
                                       const std::string& purpose) {
    const std::string* temporary = ManagerEnvironment::find(environment, "TMPDIR");
    fs::path base = temporary && !temporary->empty() ? fs::path(*temporary) : fs::path("/tmp");
    std::string pattern = (base / ("brindlewick-" + purpose + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw LocalizedError("No folder of our own could be made in " + base.string(),
                             "In " + base.string() + " konnte kein eigener Ordner angelegt werden");
    path_ = pattern;
}

OwnTemporaryFolder::~OwnTemporaryFolder() { TreeRemoval::removeOwnFolder(path_); }

} // namespace brindlewick
