/*
 * Walks a tree of dependents recursively: to collect the ends that nothing needs, to write and
 * read it as JSON, and to hash it. Each operation handles one node and calls itself for the
 * children, so its recursion is as deep as the tree.
 */
#include "models/WhyReport.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

namespace {

// Appends to one shared vector, which keeps depth-first order without joining lists. The marks of
// a node that has children are not looked at.
void collectRoots(const WhyNode& node, std::vector<std::string>& roots) {
    if (!node.requiredBy.empty()) {
        for (const auto& child : node.requiredBy) collectRoots(child, roots);
        return;
    }
    // The walk stopped here for another reason than a lack of dependents, so this end is no root.
    if (node.cycle || node.truncated || node.repeated || node.error) return;
    roots.push_back(node.packageId);
}

} // namespace

std::vector<std::string> WhyNode::roots() const {
    std::vector<std::string> result;
    collectRoots(*this, result);
    return result;
}

void to_json(json& j, const WhyNode& node) {
    j = json::object();
    j["packageId"] = node.packageId;
    j["name"] = node.name;
    // Starting from an explicit array makes a node without children write [] and not null.
    json children = json::array();
    for (const auto& child : node.requiredBy) children.push_back(child);
    j["requiredBy"] = std::move(children);
    j["cycle"] = node.cycle;
    j["truncated"] = node.truncated;
    j["repeated"] = node.repeated;
    jsonio::putIfPresent(j, "error", node.error);
}

void from_json(const json& j, WhyNode& node) {
    node.packageId = jsonio::required<std::string>(j, "packageId");
    node.name = jsonio::required<std::string>(j, "name");
    const json& children = jsonio::member(j, "requiredBy");
    // A range loop over json also accepts objects and single values, so other types have to be
    // turned away before the loop.
    if (!children.is_array()) throw DecodingError::wrongType("requiredBy");
    // The target may already hold children; without this the new ones would be added to them.
    node.requiredBy.clear();
    for (const auto& child : children) node.requiredBy.push_back(child.get<WhyNode>());
    node.cycle = jsonio::required<bool>(j, "cycle");
    node.truncated = jsonio::required<bool>(j, "truncated");
    node.repeated = jsonio::optional<bool>(j, "repeated").value_or(false);
    node.error = jsonio::optional<std::string>(j, "error");
}

} // namespace brindlewick

std::size_t std::hash<brindlewick::WhyNode>::operator()(const brindlewick::WhyNode& node) const noexcept {
    std::size_t seed = std::hash<std::string>{}(node.packageId);
    brindlewick::hashCombine(seed, std::hash<std::string>{}(node.name));
    // Hashes each subtree with this same operator, in child order.
    for (const auto& child : node.requiredBy) brindlewick::hashCombine(seed, (*this)(child));
    brindlewick::hashCombine(seed, node.requiredBy.size());
    brindlewick::hashCombine(seed, node.cycle ? 3 : 5);
    brindlewick::hashCombine(seed, node.truncated ? 7 : 11);
    brindlewick::hashCombine(seed, node.repeated ? 13 : 17);
    brindlewick::hashCombine(seed, node.error ? std::hash<std::string>{}(*node.error) : 1);
    return seed;
}
