// Text that managers print and the tool reads line by line: installed and outdated lists, searches, reverse
// dependencies, Homebrew's doctor and uses, launchctl's listings, Docker's images, key–value reports, the
// Command Line Tools' receipt, .tool-versions, Homebrew's search and tap information, MacPorts' variants, the
// checks of what an action's commands printed (for every manager), codesign's and pkgutil's reports and a
// Python distribution's METADATA licence. The first byte picks the reader (FuzzInput.hpp).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.hpp"
#include "core/actions/OutputChecks.hpp"
#include "core/adapters/LicenseReader.hpp"
#include "core/adapters/ecosystems/CondaAdapter.hpp"
#include "core/adapters/ecosystems/GoAdapter.hpp"
#include "core/adapters/ecosystems/LuaRocksAdapter.hpp"
#include "core/adapters/ecosystems/OpamAdapter.hpp"
#include "core/adapters/ecosystems/PkgxAdapter.hpp"
#include "core/adapters/managers/CargoAdapter.hpp"
#include "core/adapters/managers/GemAdapter.hpp"
#include "core/adapters/managers/MacPortsAdapter.hpp"
#include "core/adapters/managers/MasAdapter.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/adapters/managers/UvToolAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewSearch.hpp"
#include "core/adapters/sources/DockerAdapter.hpp"
#include "core/adapters/sources/SDKAdapter.hpp"
#include "core/adopt/AdoptionService.hpp"
#include "core/adapters/details/KeyValueParser.hpp"
#include "core/doctor/DoctorService.hpp"
#include "core/edits/PackageEdits.hpp"
#include "core/macos/CodeSignature.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/services/LaunchItems.hpp"
#include "core/setup/InstallerPackage.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using fuzzing::FamilyInput;

namespace {
// Maps the first byte of an input to one reader of manager output and runs that reader on the
// rest. The entry point passes this table to readFamily, which splits the input, takes the byte
// modulo the table's size and calls the entry at that position. With 42 entries, byte 45 gives 45
// % 42 = 3, the Cargo list. A reader's position is thus its number: inserting or reordering
// entries makes existing seeds reach other readers, while appending one changes only what bytes
// from 42 up pick. Readers of two texts use the parts around the first NUL, the others the whole
// text.
const fuzzing::Readers readers = {
    [](const FamilyInput& in) { DockerAdapter::parse(in.text); },                                        // 0
    [](const FamilyInput& in) { KeyValueParser::parse(in.text); },                                       // 1
    [](const FamilyInput& in) { SDKAdapter::commandLineTools(in.text, std::nullopt); },                  // 2
    [](const FamilyInput& in) { CargoAdapter::parse(in.text); },                                         // 3
    [](const FamilyInput& in) { GemAdapter::parse(in.first, in.second, true); },                         // 4
    [](const FamilyInput& in) { GemAdapter::parseReverseDependencies(in.first, in.second); },            // 5
    [](const FamilyInput& in) { MacPortsAdapter::parse(in.first, in.second, in.text, true); },           // 6
    [](const FamilyInput& in) { MacPortsAdapter::parseDependents(in.text); },                            // 7
    [](const FamilyInput& in) { MacPortsAdapter::parseSearch(in.text); },                                // 8
    [](const FamilyInput& in) { MasAdapter::parse(in.first, in.second); },                               // 9
    [](const FamilyInput& in) { MasAdapter::parseSearch(in.text); },                                     // 10
    [](const FamilyInput& in) { UvToolAdapter::parse(in.first, in.second, true); },                      // 11
    [](const FamilyInput& in) { PipAdapter::parseRequiredBy(in.text); },                                 // 12
    [](const FamilyInput& in) { GoAdapter::parse(in.text, true); },                                      // 13
    [](const FamilyInput& in) { GoAdapter::parseLatest(in.text); },                                      // 14
    [](const FamilyInput& in) { GoAdapter::parseVersions(in.first, in.second); },                        // 15
    [](const FamilyInput& in) { CondaAdapter::parseUpdates(in.text); },                                  // 16
    [](const FamilyInput& in) { CondaAdapter::parseSearch(in.text); },                                   // 17
    [](const FamilyInput& in) { LuaRocksAdapter::parseList(in.text); },                                  // 18
    [](const FamilyInput& in) { LuaRocksAdapter::parseOutdated(in.text); },                              // 19
    [](const FamilyInput& in) { LuaRocksAdapter::parseSearch(in.text); },                                // 20
    [](const FamilyInput& in) { OpamAdapter::parseList(in.first, OpamAdapter::parseNames(in.second)); }, // 21
    [](const FamilyInput& in) { OpamAdapter::parseUpgradable(in.text); },                                // 22
    [](const FamilyInput& in) { OpamAdapter::parseSearch(in.text); },                                    // 23
    [](const FamilyInput& in) { PkgxAdapter::parseOutdated(in.text); },                                  // 24
    [](const FamilyInput& in) { PkgxAdapter::parseQuery(in.text); },                                     // 25
    [](const FamilyInput& in) { HomebrewFormulaAdapter::parseUses(in.text); },                           // 26
    [](const FamilyInput& in) { DoctorService::parseBrewDoctor(in.text); },                              // 27
    [](const FamilyInput& in) { LaunchItems::parseServices(in.text); },                                  // 28
    [](const FamilyInput& in) { LaunchItems::parseDisabled(in.text); },                                  // 29
    [](const FamilyInput& in) { SDKAdapter::parseToolVersions(in.text); },                               // 30
    [](const FamilyInput& in) { AdoptionService::parseEntryPoints(in.text); },                           // 31
    [](const FamilyInput& in) { CargoAdapter::parseSearch(in.text); },                                   // 32
    [](const FamilyInput& in) { ToolReleases::parseRustupCheck(in.text); },                              // 33
    [](const FamilyInput& in) { HomebrewSearch::parseNames(in.text); },                                  // 34
    [](const FamilyInput& in) {                                                                          // 35
        // The part after the NUL becomes a list with one element per line, so the input controls
        // both the document and the list it is read with. For example, a second part of "a\nb"
        // passes the elements a and b along with the first part.
        HomebrewSearch::parseInfo(in.first, ManagerKind::brew, text::split(in.second, "\n"));
    },
    [](const FamilyInput& in) { PackageEdits::parseTaps(in.text, {}); }, // 36
    [](const FamilyInput& in) {                                          // 37
        // The list holds one fixed name and one taken from the input, so a single input can carry
        // a text together with a name that occurs in it. Without a NUL the second name is the
        // empty string, which the reader must cope with too.
        PackageEdits::parseVariants(in.first, {"universal", in.second});
    },
    [](const FamilyInput& in) { // 38
        // The text is split once and the same lines go to the checks of every manager, because the
        // first byte has already been spent on picking this reader and cannot pick a manager as
        // well.
        auto lines = text::split(in.text, "\n");
        // The try that accepts a LocalizedError is in readWith, around the whole reader and not
        // around each pass. If the checks of one manager threw it, the managers after it would be
        // skipped for this input and the run would still count as normal.
        for (ManagerKind manager : ManagerKinds::allCases()) OutputChecks::warnings(manager, lines);
    },
    [](const FamilyInput& in) { CodeSignature::parse(in.text); }, // 39
    [](const FamilyInput& in) {                                   // 40
        // The second reader gets only what the first one extracted, never the raw input. A text in
        // which no signer is found ends here without reaching teamID, so seeds for teamID need a
        // report that the first reader accepts.
        if (auto signer = InstallerPackage::trustedSigner(in.text)) InstallerPackage::teamID(*signer);
    },
    [](const FamilyInput& in) { LicenseReader::python(in.text); }, // 41
};
} // namespace

// An empty input is valid: it selects reader 0 with empty texts, and a single byte selects its
// reader with empty texts as well. As a full example, the bytes 9, 'a', NUL, 'b' pick reader 9,
// whose first part is "a" and second part "b".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The modulus comes from the table's own size, so a new entry is reachable without a count to
    // update here.
    return fuzzing::readFamily(readers, data, size);
}
