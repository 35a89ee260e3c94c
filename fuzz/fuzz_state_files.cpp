// The tool's own state files, as their stores decode them: pins, the library of notes and profiles, the
// rollback points of previous-versions.json, automatic updates, history entries and their details, the
// journal of a running action, the background check's result and the record of shell edits. A file on disk
// may be damaged, cut off or written by hand. The first byte picks the reader (FuzzInput.hpp).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzInput.hpp"
#include "core/background/AutoUpdateStore.hpp"
#include "core/config/LibraryStore.hpp"
#include "core/config/PinStore.hpp"
#include "core/history/VersionStore.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/CheckResult.hpp"
#include "models/ConflictReport.hpp"
#include "models/HistoryEntry.hpp"
#include "models/InterruptedAction.hpp"

using namespace brindlewick;
using fuzzing::FamilyInput;

namespace {
template <class Record> void decode(const FamilyInput& in) { BrindlewickJSON::decode<Record>(in.text); }

const fuzzing::Readers readers = {
    decode<PinStore::File>,                         // 0 pins.json
    decode<LibraryStore::File>,                     // 1 library.json
    decode<VersionStore::File>,                     // 2 previous-versions.json
    decode<AutoUpdateStore::File>,                  // 3 auto-update.json
    decode<HistoryEntry>,                           // 4 history/<id>.json
    decode<HistoryDetail>,                          // 5 a history entry with its log
    decode<InterruptedAction>,                      // 6 running-action.json
    decode<CheckResult>,                            // 7 the background check's result
    decode<std::vector<ConflictReport::ShellEdit>>, // 8 the record of shell edits
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::readFamily(readers, data, size);
}
