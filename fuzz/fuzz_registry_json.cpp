// JSON that registries answer and managers print: npm, crates.io, RubyGems, Packagist, PyPI, GitHub releases,
// the App Store, MetaCPAN, NuGet, nix, the cask catalogue, the Marketplace, Open VSX, deno, Helm and gh
// searches, pixi's channels, Homebrew's deprecations. The first byte picks the reader (FuzzInput.hpp).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzInput.hpp"
#include "core/adapters/ecosystems/CpanAdapter.hpp"
#include "core/adapters/ecosystems/DenoAdapter.hpp"
#include "core/adapters/ecosystems/DotnetToolAdapter.hpp"
#include "core/adapters/ecosystems/NixAdapter.hpp"
#include "core/adapters/ecosystems/PixiAdapter.hpp"
#include "core/adapters/managers/CargoAdapter.hpp"
#include "core/adapters/managers/ComposerAdapter.hpp"
#include "core/adapters/managers/GemAdapter.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/adapters/managers/PipxAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/adapters/plugins/GhExtensionAdapter.hpp"
#include "core/adapters/plugins/HelmPluginAdapter.hpp"
#include "core/adopt/CaskCatalog.hpp"
#include "core/doctor/DoctorService.hpp"
#include "core/registries/Marketplace.hpp"
#include "core/registries/OpenVSX.hpp"
#include "core/registries/PyPI.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/releases/ReleaseNotesService.hpp"
#include "core/services/BrewServices.hpp"

using namespace brindlewick;
using fuzzing::FamilyInput;

namespace {
// Handed to PipAdapter::parse in entry 30 as its last argument. It answers true for each path
// without asking the file system, so this answer is the same on every machine and a saved input
// does not depend on local folders or permissions for it.
bool writable(const std::filesystem::path&) { return true; }

// An entry's position is what the input's first byte selects, and the number at the end of its
// line repeats that position. The order is therefore part of what a saved input means: with a new
// entry put in front of 9, an input that picks 9 would no longer reach PyPI::parse but
// ComposerAdapter::parseSearch, and the numbers after it would be off by one. Entries 0, 6 and 30
// take the input as two parts, and 30 passes the second part twice; the others read it whole as
// in.text. Results are dropped, since only a crash or an escaping exception matters.
const fuzzing::Readers readers = {
    [](const FamilyInput& in) { NpmAdapter::parse(in.first, in.second, true); },                // 0
    [](const FamilyInput& in) { NpmAdapter::parseVersions(in.text); },                          // 1
    [](const FamilyInput& in) { NpmAdapter::parseSearch(in.text); },                            // 2
    [](const FamilyInput& in) { CargoAdapter::parseVersions(in.text); },                        // 3
    [](const FamilyInput& in) { GemAdapter::parseVersions(in.text); },                          // 4
    [](const FamilyInput& in) { GemAdapter::parseSearch(in.text, "rubygems.org"); },            // 5
    [](const FamilyInput& in) { ComposerAdapter::parse(in.first, in.second); },                 // 6
    [](const FamilyInput& in) { ComposerAdapter::parseVersions(in.text, "psy/psysh"); },        // 7
    [](const FamilyInput& in) { ComposerAdapter::parseSearch(in.text); },                       // 8
    [](const FamilyInput& in) { PyPI::parse(in.text); },                                        // 9
    [](const FamilyInput& in) { PyPI::parseReleases(in.text); },                                // 10
    [](const FamilyInput& in) { ReleaseNotesService::parseAppStore(in.text); },                 // 11
    [](const FamilyInput& in) { ReleaseNotesService::parseGitHub(in.text); },                   // 12
    [](const FamilyInput& in) { CpanAdapter::parseRelease(in.text); },                          // 13
    [](const FamilyInput& in) { CpanAdapter::parseSearch(in.text); },                           // 14
    [](const FamilyInput& in) { DotnetToolAdapter::parseSearch(in.text); },                     // 15
    [](const FamilyInput& in) { NixAdapter::parse(in.text); },                                  // 16
    [](const FamilyInput& in) { NixAdapter::parseSearch(in.text); },                            // 17
    [](const FamilyInput& in) { CaskCatalog::parse(in.text, Date{}, "cask.json"); },            // 18
    [](const FamilyInput& in) { Marketplace::parseLatest(in.text, "darwin-arm64"); },           // 19
    [](const FamilyInput& in) { Marketplace::parseSearch(in.text); },                           // 20
    [](const FamilyInput& in) { OpenVSX::parseSearch(in.text); },                               // 21
    [](const FamilyInput& in) { DenoAdapter::parseSearch(in.text); },                           // 22
    [](const FamilyInput& in) { HelmPluginAdapter::parseSearch(in.text); },                     // 23
    [](const FamilyInput& in) { GhExtensionAdapter::parseSearch(in.text); },                    // 24
    [](const FamilyInput& in) { PixiAdapter::parseLatest(in.text); },                           // 25
    [](const FamilyInput& in) { PixiAdapter::parseSearch(in.text, "numpy"); },                  // 26
    [](const FamilyInput& in) { DoctorService::parseDeprecations(in.text); },                   // 27
    [](const FamilyInput& in) { PipxAdapter::parse(in.text); },                                 // 28
    [](const FamilyInput& in) { HomebrewFormulaAdapter::parseVersions(in.text); },              // 29
    [](const FamilyInput& in) { PipAdapter::parse(in.first, in.second, in.second, writable); }, // 30
    [](const FamilyInput& in) { ToolReleases::parseGitHubRelease(in.text); },                   // 31
    [](const FamilyInput& in) { ToolReleases::parseVersionField(in.text); },                    // 32
    [](const FamilyInput& in) { ToolReleases::parsePyPIProject(in.text); },                     // 33
    [](const FamilyInput& in) { ToolReleases::parseComposerVersions(in.text); },                // 34
    [](const FamilyInput& in) { BrewServices::parse(in.text); },                                // 35
};
} // namespace

// libFuzzer calls this again and again in one process. The lambdas in the table capture nothing
// and pass fixed values for the rest, such as Date{} instead of the current time, so the table
// itself carries nothing from one input to the next. The bytes belong to the fuzzer: they are read
// only during the call and never changed. The size can be 0, which leaves no first byte to pick a
// reader; that case is passed on to readFamily as it is.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The result goes back to libFuzzer unchanged, where 0 lets an input into the corpus and -1
    // keeps it out.
    return fuzzing::readFamily(readers, data, size);
}
