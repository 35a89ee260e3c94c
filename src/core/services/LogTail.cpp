/*
 * Turns log paths into display-ready tails, handling each distinct path on its own, so one that
 * cannot be read still yields an entry and the rest go on.
 */
#include "core/services/LogTail.hpp"

#include <algorithm>
#include <set>

#include "core/util/TextFiles.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

std::vector<ServiceLog::File> LogTail::files(const std::vector<std::string>& paths, std::size_t lines) {
    std::vector<ServiceLog::File> result;
    std::set<std::string> seen;
    for (const auto& path : paths) {
        if (!seen.insert(path).second) continue;
        ServiceLog::File file;
        file.path = path;
        auto tail = TextFiles::readTail(path, tailBytes);
        if (!tail) {
            result.push_back(std::move(file));
            continue;
        }
        file.exists = true;
        auto all = text::split(text::validUTF8(tail->bytes), "\n");
        std::size_t first = tail->start > 0 && !all.empty() ? 1 : 0;
        std::size_t end = all.size();
        // The `end > first` guard keeps `end - first` below from wrapping around. With `first` 1,
        // `end` 10 and `lines` 3, `begin` becomes 7 and entries 7 to 9 are shown.
        if (end > first && all[end - 1].empty()) --end;
        std::size_t begin = end - first > lines ? end - lines : first;
        for (std::size_t i = begin; i < end; ++i) file.lines.push_back(text::forTerminal(all[i]));
        result.push_back(std::move(file));
    }
    return result;
}

} // namespace brindlewick
