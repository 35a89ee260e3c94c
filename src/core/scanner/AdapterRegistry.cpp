// The registry of built-in adapters: every manager and install source the tool knows, in manager order. A new
// adapter joins the tool here, with one line.
#include "core/scanner/SystemScanner.hpp"

#include "core/adapters/ecosystems/CondaAdapter.hpp"
#include "core/adapters/ecosystems/CpanAdapter.hpp"
#include "core/adapters/ecosystems/DenoAdapter.hpp"
#include "core/adapters/ecosystems/DotnetToolAdapter.hpp"
#include "core/adapters/ecosystems/GoAdapter.hpp"
#include "core/adapters/ecosystems/JSGlobalAdapters.hpp"
#include "core/adapters/ecosystems/LuaRocksAdapter.hpp"
#include "core/adapters/ecosystems/NixAdapter.hpp"
#include "core/adapters/ecosystems/OpamAdapter.hpp"
#include "core/adapters/ecosystems/PixiAdapter.hpp"
#include "core/adapters/ecosystems/PkgxAdapter.hpp"
#include "core/adapters/managers/CargoAdapter.hpp"
#include "core/adapters/managers/ComposerAdapter.hpp"
#include "core/adapters/managers/GemAdapter.hpp"
#include "core/adapters/managers/MacPortsAdapter.hpp"
#include "core/adapters/managers/MasAdapter.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/adapters/managers/PipxAdapter.hpp"
#include "core/adapters/managers/UvToolAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewCaskAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/adapters/plugins/EditorExtensionAdapter.hpp"
#include "core/adapters/plugins/GhExtensionAdapter.hpp"
#include "core/adapters/plugins/HelmPluginAdapter.hpp"
#include "core/adapters/plugins/KrewAdapter.hpp"
#include "core/adapters/sources/DockerAdapter.hpp"
#include "core/adapters/sources/InstallerPackageAdapter.hpp"
#include "core/adapters/sources/ManualAppAdapter.hpp"
#include "core/adapters/sources/SDKAdapter.hpp"
#include "core/adapters/sources/StandaloneToolAdapter.hpp"

namespace brindlewick {

// The elements are shared pointers, and detectManagers copies one into each task it spawns, so an
// adapter lives as long as the task that uses it. scanOne starts detectVersion and
// latestToolVersion in the background and calls scan on the same adapter meanwhile, so an adapter
// added here must allow overlapping calls on one object.
AdapterList SystemScanner::defaultAdapters(const Context& context) {
    // Every built-in adapter in manager order; each adapter joins here with one line. Adapters that read the
    // outside world take the context in their constructor. Built per call: the adapters are small, and a
    // list shared across calls would keep the first caller's context.
    AdapterList list;
    // An adapter built without the context works from what each call hands it, such as the
    // ManagerContext that scanOne passes to detectVersion and scan.
    list.push_back(std::make_shared<HomebrewFormulaAdapter>());
    list.push_back(std::make_shared<HomebrewCaskAdapter>(context));
    list.push_back(std::make_shared<MacPortsAdapter>());
    list.push_back(std::make_shared<NpmAdapter>());
    // PnpmAdapter, YarnAdapter and BunAdapter come together from JSGlobalAdapters.hpp, while
    // DenoAdapter after them has a header of its own.
    list.push_back(std::make_shared<PnpmAdapter>(context));
    list.push_back(std::make_shared<YarnAdapter>(context));
    list.push_back(std::make_shared<BunAdapter>(context));
    list.push_back(std::make_shared<DenoAdapter>());
    list.push_back(std::make_shared<PipAdapter>());
    list.push_back(std::make_shared<PipxAdapter>(context));
    list.push_back(std::make_shared<UvToolAdapter>());
    list.push_back(std::make_shared<GemAdapter>());
    list.push_back(std::make_shared<CargoAdapter>(context));
    // The position follows manager order and not the include folders: this adapter from ecosystems
    // stands between two from managers. Its programs built from files are named by path, which
    // scanOne lets through only when the adapter's identifierIsPath says so; the check for
    // acceptable characters still applies to them.
    list.push_back(std::make_shared<GoAdapter>());
    list.push_back(std::make_shared<ComposerAdapter>(context));
    list.push_back(std::make_shared<DotnetToolAdapter>(context));
    list.push_back(std::make_shared<CpanAdapter>());
    list.push_back(std::make_shared<LuaRocksAdapter>());
    list.push_back(std::make_shared<OpamAdapter>());
    list.push_back(std::make_shared<CondaAdapter>());
    list.push_back(std::make_shared<PixiAdapter>());
    list.push_back(std::make_shared<PkgxAdapter>());
    list.push_back(std::make_shared<NixAdapter>());
    list.push_back(std::make_shared<EditorExtensionAdapter>(context));
    list.push_back(std::make_shared<GhExtensionAdapter>());
    list.push_back(std::make_shared<KrewAdapter>());
    list.push_back(std::make_shared<HelmPluginAdapter>());
    list.push_back(std::make_shared<MasAdapter>(context));
    // For kinds that ManagerKinds::isPackageManager does not count as package managers, scanOne
    // skips its name checks, so an app found on the disk stays listed even when its file name
    // could not be handed to a manager.
    list.push_back(std::make_shared<ManualAppAdapter>(context));
    list.push_back(std::make_shared<InstallerPackageAdapter>());
    list.push_back(std::make_shared<StandaloneToolAdapter>(context));
    list.push_back(std::make_shared<SDKAdapter>(context));
    list.push_back(std::make_shared<DockerAdapter>());
    // The order of the list does not set when an adapter finishes: detectManagers runs its
    // adapters as a group of tasks and sorts the statuses once all have been collected.
    return list;
}

} // namespace brindlewick
