#pragma once
// The answer of `why`: a tree whose top is the package asked about and whose children are the installed
// packages that need their parent, up to the packages nothing needs (installed on purpose). `why --json`
// prints it, so its JSON form is an external interface: the keys are the field names, `error` is left out
// when absent, every other key is always written.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick {

struct WhyNode {
    // "<manager>:<identifier>".
    std::string packageId;
    // The display name.
    std::string name;
    // The packages that need this one, in ascending order of the dependent names the manager reported.
    std::vector<WhyNode> requiredBy;
    // The package already occurs on the path from the top to here. No children.
    bool cycle = false;
    // The depth limit was reached while the package still has dependents. No children.
    bool truncated = false;
    // The package needs a subtree that the tree shows in full at another place (the occurrence nearest to
    // the top). Without this a package reached over many paths would be drawn once per path, and a graph
    // whose packages share dependents would give a tree of exponential size. No children.
    bool repeated = false;
    // Why the dependents of this package are missing (the failed query's text). No children.
    std::optional<std::string> error;

    // The ends of the tree that nothing else needs, depth first in child order: for a node with children the
    // concatenation of its children's roots; for an end that is a cycle, truncated, repeated or has an error,
    // nothing; for any other end its own packageId. The same ID may occur several times.
    std::vector<std::string> roots() const;

    bool operator==(const WhyNode&) const = default;
};

// Reading requires every key but `error` and `repeated` (a tree written without the repeated mark reads as
// one that has none).
void to_json(json& j, const WhyNode& node);
void from_json(const json& j, WhyNode& node);

} // namespace brindlewick

// Hashing covers the same fields as equality, children included.
template <> struct std::hash<brindlewick::WhyNode> {
    std::size_t operator()(const brindlewick::WhyNode& node) const noexcept;
};
