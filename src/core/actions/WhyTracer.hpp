#pragma once
// Why is a package installed? The tracer walks the reverse dependencies of an installed package — who needs
// it, who needs those, and so on — up to the packages nothing needs (installed on purpose), a cycle, or a
// depth limit, and returns the tree. It stays inside the package's manager: a dependent name is looked up
// among the installed packages of the same manager.
//
// Each package's dependents are asked for at most once per trace, and a package reached over several paths
// is expanded once, at its occurrence nearest to the top (ties: the first in drawing order); its other
// occurrences are `repeated` ends. So the work grows with the number of packages and dependency edges
// within the depth limit, not with the number of paths through them, and every package nothing needs that
// lies within the limit still shows up as an end of the tree.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/actions/DependencyChecker.hpp"
#include "models/LocalizedError.hpp"
#include "models/ScanReport.hpp"
#include "models/WhyReport.hpp"

namespace brindlewick {

struct Context;
class ManagedPackage;

// An error text of the dependency checker carried into the tree as is.
class CLIErrorText : public LocalizedError {
  public:
    explicit CLIErrorText(std::string text) : LocalizedError(text, text), text(std::move(text)) {}
    std::string text;
};

struct WhyTracer {
    // The names of the installed packages that need the package; throws when they cannot be learned (the
    // exception's message becomes the node's error). Called from the tracing thread only, one call at a time.
    using Fetch = std::function<std::vector<std::string>(const ManagedPackage&)>;

    // The depth at which tracing stops; the top has depth 0. Zero and negative values stop at the top.
    int maxDepth = 6;
    Fetch fetch;

    // A tracer whose fetch runs the dependency check of one package against `report` (only its managers are
    // read): the report's dependents, or CLIErrorText with its error.
    static WhyTracer live(const ScanReport& report, int maxDepth, const DependencyChecker& checker);
    // As above with the default checker: the built-in adapters and locators from the context's environment.
    // The context must outlive the tracer.
    static WhyTracer live(const ScanReport& report, int maxDepth, const Context& context);

    // The tree of `package`. `packages` are the installed packages dependent names are resolved against
    // (normally the scan of the package's manager). Never fails.
    WhyNode trace(const ManagedPackage& package, const std::vector<ManagedPackage>& packages) const;
};

} // namespace brindlewick
