/*
 * Compares the install arguments of each adapter with a fixed list, asking through the common
 * adapter interface. Each case is asked three times: with a version and the exact flag, with the
 * version alone, and with the flag alone. The last two must give the same plain list, so a version
 * can enter the arguments only when both are present.
 */
#include <gtest/gtest.h>

#include "ProgramSupport.hpp"
#include "core/adapters/managers/CargoAdapter.hpp"
#include "core/adapters/managers/ComposerAdapter.hpp"
#include "core/adapters/managers/GemAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewCaskAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/adapters/managers/MacPortsAdapter.hpp"
#include "core/adapters/managers/MasAdapter.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/adapters/managers/PipxAdapter.hpp"
#include "core/adapters/managers/UvToolAdapter.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Args = std::vector<std::string>;

namespace {

// Every core adapter answers the planner's install question through the interface; only the adapters that
// honour exact versions put the version in.
TEST(ActionArgumentsTest, InstallArgumentsThroughTheInterface) {
    // The two lists are equal for adapters that leave the version out, such as those for formulae,
    // casks, ports and mas.
    struct Case {
        std::shared_ptr<PackageManagerAdapter> adapter;
        std::string identifier;
        Args exact, plain;
    };
    // The version's form and place differ: npm joins it with @, pip, pipx and uv with ==, composer
    // with a colon, while gem and cargo pass it as a separate word after --version. Words after --
    // are no longer read as options, so cargo's --version has to come before it.
    const Case cases[] = {
        {std::make_shared<HomebrewFormulaAdapter>(),
         "wget",
         {"install", "--formula", "wget"},
         {"install", "--formula", "wget"}},
        {std::make_shared<HomebrewCaskAdapter>(),
         "iterm2",
         {"install", "--cask", "iterm2"},
         {"install", "--cask", "iterm2"}},
        {std::make_shared<MacPortsAdapter>(), "zlib", {"install", "zlib"}, {"install", "zlib"}},
        {std::make_shared<NpmAdapter>(),
         "tsx",
         {"install", "--global", "--", "tsx@2.0"},
         {"install", "--global", "--", "tsx"}},
        {std::make_shared<PipAdapter>(), "rich", {"install", "--", "rich==2.0"}, {"install", "--", "rich"}},
        {std::make_shared<PipxAdapter>(), "black", {"install", "--", "black==2.0"}, {"install", "--", "black"}},
        {std::make_shared<UvToolAdapter>(),
         "ruff",
         {"tool", "install", "--", "ruff==2.0"},
         {"tool", "install", "--", "ruff"}},
        {std::make_shared<GemAdapter>(), "rake", {"install", "rake", "--version", "2.0"}, {"install", "rake"}},
        {std::make_shared<CargoAdapter>(),
         "bat",
         {"install", "--version", "2.0", "--", "bat"},
         {"install", "--", "bat"}},
        {std::make_shared<ComposerAdapter>(),
         "v/t",
         {"global", "require", "--no-interaction", "--", "v/t:2.0"},
         {"global", "require", "--no-interaction", "--", "v/t"}},
        {std::make_shared<MasAdapter>(), "497799835", {"install", "497799835"}, {"install", "497799835"}},
    };
    for (const auto& c : cases) {
        const PackageManagerAdapter& adapter = *c.adapter;
        EXPECT_EQ(installArgumentsOf(adapter, c.identifier, "2.0", true), c.exact) << c.identifier;
        EXPECT_EQ(installArgumentsOf(adapter, c.identifier, "2.0", false), c.plain) << c.identifier;
        // The flag without a version must not leave a bare separator behind, such as tsx@ or
        // rich==.
        EXPECT_EQ(installArgumentsOf(adapter, c.identifier, std::nullopt, true), c.plain) << c.identifier;
    }
}

} // namespace
