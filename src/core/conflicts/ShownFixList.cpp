#include "core/conflicts/ShownFixList.hpp"

#include <system_error>

#include "core/util/AtomicFile.hpp"
#include "core/util/TextFiles.hpp"
#include "models/BrindlewickJSON.hpp"

namespace brindlewick::ShownFixList {

namespace fs = std::filesystem;

namespace {
fs::path fileIn(const fs::path& configDirectory) { return configDirectory / "conflict-fixes-shown.json"; }
} // namespace

void remember(const fs::path& configDirectory, const std::vector<ConflictReport::Fix>& fixes) {
    json document = json::object();
    document["fixes"] = fixes;
    writeFileAtomically(fileIn(configDirectory), BrindlewickJSON::encode(document, true), 0600, 0700);
}

std::optional<std::vector<ConflictReport::Fix>> recall(const fs::path& configDirectory) {
    fs::path file = fileIn(configDirectory);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(file, error))) return std::nullopt;
    std::string text = readFile(file, FileLimit::state);
    try {
        return jsonio::required<std::vector<ConflictReport::Fix>>(BrindlewickJSON::parse(text), "fixes");
    } catch (const std::exception&) {
        throw FileError(file, "not a list of fixes", "keine Liste von Korrekturen");
    }
}

bool sameChange(const ConflictReport::Fix& shown, const ConflictReport::Fix& now) {
    return shown.id == now.id && shown.kind == now.kind && shown.file == now.file && shown.line == now.line &&
           shown.lineText == now.lineText && shown.text == now.text && shown.packageId == now.packageId &&
           shown.commands == now.commands && shown.runnable == now.runnable;
}

} // namespace brindlewick::ShownFixList
