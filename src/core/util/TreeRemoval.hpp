#pragma once
// The one recursive removal of the tool. A folder is opened without following a link and emptied through
// that descriptor, entry by entry, and only then removed from the folder that holds it: no path is walked by
// name twice, so a folder swapped for a link while the removal runs leads nowhere and nothing behind the link
// is touched. What was swapped stays where it is, and the removal fails naming it. Nor does the removal leave
// the mount of the folder it starts in: an entry on another device, or a folder that is a mount of its own
// (a folder of the same disk bind-mounted there has the same device), is neither entered nor unlinked, as
// `rm --one-file-system` keeps it. What cannot be removed does not keep the rest: every other entry is still
// removed, and every entry left is named with its reason. A stop is looked at before each entry, so a stop
// ends a removal of any size at once.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/util/ConfinedPath.hpp"
#include "core/util/Stop.hpp"
#include "models/LocalizedError.hpp"

namespace brindlewick::TreeRemoval {

// Called with the path of a folder just before it is opened (the entry was seen as a folder a moment
// before). A seam for tests that stage a swap at exactly that moment; nothing in the tool sets it.
using Step = std::function<void(const std::filesystem::path& folder)>;

// Folders nested deeper than this below the removed entry are not removed (each level holds a descriptor).
inline constexpr int depthLimit = 256;

// A removal that a stop ended part-way: what() names the entry whose removal was cut off (what was not yet
// removed of it is still there), after whatever the removal had left before the stop.
class Stopped : public LocalizedError {
  public:
    using LocalizedError::LocalizedError;
};

// Removes the entry `name` of the open folder `parent` and everything below it: a file or a link is
// unlinked (a link as a link, never followed), a folder is opened with O_DIRECTORY | O_NOFOLLOW, checked to
// be the folder that was seen, emptied below its descriptor and then removed. `shown` is the entry's path,
// for messages. When `expected` is given, the entry must be that file. Nothing happens when the entry is
// gone already.
// An entry that turned into another one on the way, lies deeper than depthLimit or on another mount than
// `parent`, or that the system does not let us remove (EPERM: locked, protected by the system or by privacy
// settings) is left as it is, and so are the folders holding it; the walk goes on with every other entry.
// Afterwards it throws LocalizedError naming every entry left, one line each, in the order met (a FileError
// when the only one left failed for another reason). A triggered `stop` ends the walk before its next entry
// and throws Stopped.
void removeEntry(int parent, const std::string& name, const std::filesystem::path& shown,
                 const std::optional<FileIdentity>& expected = std::nullopt, const Step& step = {},
                 StopToken stop = {});

// A folder of the tool's own (a temporary folder it made): the folder that holds it is opened by its path,
// the rest as removeEntry does. Never throws; false when something was left.
bool removeOwnFolder(const std::filesystem::path& folder) noexcept;

} // namespace brindlewick::TreeRemoval
