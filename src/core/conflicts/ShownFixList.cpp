/*
 * Keeps one list of fixes for each session in a single JSON file, newest list first. Both reading
 * and writing go through one strict parser, which gives an empty array for a file that is absent
 * or in the old form and throws for anything malformed. Remembering rebuilds the whole array under
 * the file's lock and replaces the file; recalling only searches it by session.
 */
#include "core/conflicts/ShownFixList.hpp"

#include <system_error>

#include "core/util/AtomicFile.hpp"
#include "core/util/FileLock.hpp"
#include "core/util/TextFiles.hpp"
#include "models/BrindlewickJSON.hpp"

namespace brindlewick::ShownFixList {

namespace fs = std::filesystem;

namespace {

fs::path fileIn(const fs::path& configDirectory) { return configDirectory / "conflict-fixes-shown.json"; }

// The lists of the file, newest first: {"lists":[{"session":…,"fixes":[…]}]}. Empty when the file is not
// there or holds the one list of an old release ({"fixes":[…]}). Throws FileError naming the file otherwise.
json listsIn(const fs::path& file) {
    std::error_code error;
    // The entry itself is examined, not what a link points to, so a dangling link counts as there
    // and goes on to the read instead of passing for an empty list.
    if (!fs::exists(fs::symlink_status(file, error))) return json::array();
    std::string text = readFile(file, FileLimit::state);
    try {
        json document = BrindlewickJSON::parse(text);
        // The old form is decoded in full before it is given up, so a damaged old file throws and
        // is not silently replaced.
        if (document.is_object() && !document.contains("lists") && document.contains("fixes")) {
            (void)jsonio::required<std::vector<ConflictReport::Fix>>(document, "fixes");
            return json::array();
        }
        json lists = jsonio::required<json>(document, "lists");
        if (!lists.is_array()) throw DecodingError::expectedList();
        // Every entry is checked here because the callers index "session" and "fixes" without
        // testing for them.
        for (const auto& list : lists) {
            (void)jsonio::required<std::string>(list, "session");
            (void)jsonio::required<std::vector<ConflictReport::Fix>>(list, "fixes");
        }
        return lists;
    } catch (const std::exception&) {
        throw FileError(file, "not a list of fixes", "keine Liste von Korrekturen");
    }
}

} // namespace

void remember(const fs::path& configDirectory, const std::string& session,
              const std::vector<ConflictReport::Fix>& fixes) {
    fs::path file = fileIn(configDirectory);
    // Held from the read to the write; otherwise two sessions remembering at once could each write
    // back an array without the other's list.
    FileLock lock(file);
    json lists = listsIn(file);
    json kept = json::array();
    json mine = json::object();
    mine["session"] = session;
    mine["fixes"] = fixes;
    kept.push_back(std::move(mine));
    // The session's own list already takes the first place, so with 32 other lists stored the 31
    // newest stay and the last one falls out.
    for (const auto& list : lists)
        if (list["session"] != session && kept.size() < keptSessions) kept.push_back(list);
    json document = json::object();
    document["lists"] = std::move(kept);
    writeFileAtomically(file, BrindlewickJSON::encode(document, true), 0600, 0700);
}

std::optional<std::vector<ConflictReport::Fix>> recall(const fs::path& configDirectory, const std::string& session) {
    // Takes no lock: the file is replaced as a whole, so a reader meets either the old lists or
    // the new ones.
    for (const auto& list : listsIn(fileIn(configDirectory)))
        if (list["session"] == session) return list["fixes"].get<std::vector<ConflictReport::Fix>>();
    return std::nullopt;
}

bool sameChange(const ConflictReport::Fix& shown, const ConflictReport::Fix& now) {
    return shown.id == now.id && shown.kind == now.kind && shown.file == now.file && shown.line == now.line &&
           shown.lineText == now.lineText && shown.text == now.text && shown.packageId == now.packageId &&
           shown.commands == now.commands && shown.runnable == now.runnable;
}

} // namespace brindlewick::ShownFixList
