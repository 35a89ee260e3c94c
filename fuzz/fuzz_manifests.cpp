// Manifests and records that plugins, version managers and the system leave on disk, as their readers take
// them into package records: krew's receipts with their index manifests, Helm's plugin.yaml, a gh extension's
// manifest, mise's TOML configuration, a launch agent's property list and an installer receipt. The readers
// that take a folder get the input written into a scratch folder of the target's own. The first byte picks
// the reader (FuzzInput.hpp).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "FuzzInput.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/adapters/plugins/GhExtensionAdapter.hpp"
#include "core/adapters/plugins/HelmPluginAdapter.hpp"
#include "core/adapters/plugins/KrewAdapter.hpp"
#include "core/adapters/sources/InstallerPackageAdapter.hpp"
#include "core/adapters/sources/SDKAdapter.hpp"
#include "core/inventory/PropertyListFile.hpp"
#include "core/services/LaunchItems.hpp"

using namespace brindlewick;
using fuzzing::FamilyInput;
namespace fs = std::filesystem;

namespace {

// The target's scratch folder, made once and removed at exit.
const fs::path& scratch() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "brindlewick-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(scratch(), ignored);
        });
        return fs::path(pattern);
    }();
    return folder;
}

// `text` as the file at `relative` in the scratch folder, its folders made.
fs::path place(const fs::path& relative, const std::string& text) {
    fs::path file = scratch() / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return file;
}

const fuzzing::Readers readers = {
    // 0: a krew receipt (the first part) and its plugin's manifest in the default index (the second). An index
    // manifest that cannot be read is the scan's PartialScanError (the packages kept, not checked), its own
    // answer and no finding.
    [](const FamilyInput& in) {
        place("krew/receipts/fuzz.yaml", in.first);
        place("krew/index/default/plugins/fuzz.yaml", in.second);
        try {
            KrewAdapter::packages(scratch() / "krew", true);
        } catch (const PartialScanError&) {
        }
    },
    // 1: Helm's plugin.yaml.
    [](const FamilyInput& in) {
        place("helm/plugins/fuzz/plugin.yaml", in.text);
        HelmPluginAdapter::packages(scratch() / "helm/plugins");
    },
    // 2: a gh extension's manifest.yml.
    [](const FamilyInput& in) { GhExtensionAdapter::parseManifest(in.text); },
    // 3: mise's config.toml.
    [](const FamilyInput& in) { SDKAdapter::parseMiseTools(in.text); },
    // 4: a launch agent's property list, as an item of the user's agents.
    [](const FamilyInput& in) {
        LaunchItems::item("/Users/someone/Library/LaunchAgents/com.example.fuzz.plist", LaunchItem::Scope::user,
                          PropertyListDictionary::fromBytes(in.text), {}, {});
    },
    // 5: an installer receipt, as the package of its id.
    [](const FamilyInput& in) {
        place("receipts/com.example.fuzz.plist", in.text);
        InstallerPackageAdapter::packages({"com.example.fuzz"}, scratch() / "receipts");
    },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::readFamily(readers, data, size);
}
