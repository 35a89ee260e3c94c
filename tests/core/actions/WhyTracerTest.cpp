// The why tracer over an in-memory dependency graph: the shape of the tree, its marks, and that each
// package's manager is asked at most once per trace.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "core/actions/WhyTracer.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

namespace {

ManagedPackage formula(const std::string& identifier, const std::string& name = "") {
    return ManagedPackage(ManagerKind::brew, identifier, name.empty() ? identifier : name, "1.0", std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::unknown, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, {});
}

// Who needs whom, by identifier; a package listed in `failing` cannot be asked. Counts the questions.
struct Graph {
    std::map<std::string, std::vector<std::string>> neededBy;
    std::set<std::string> failing;
    std::vector<ManagedPackage> packages;
    std::map<std::string, int> asked;

    WhyTracer tracer(int maxDepth) {
        WhyTracer tracer;
        tracer.maxDepth = maxDepth;
        tracer.fetch = [this](const ManagedPackage& package) {
            ++asked[package.identifier()];
            if (failing.count(package.identifier())) throw CLIErrorText("brew uses failed");
            auto found = neededBy.find(package.identifier());
            return found == neededBy.end() ? std::vector<std::string>{} : found->second;
        };
        return tracer;
    }
    // Every package named in the graph is installed (identifier = name) unless listed in `missing`.
    Graph(std::map<std::string, std::vector<std::string>> edges, std::set<std::string> missing = {})
        : neededBy(std::move(edges)) {
        std::set<std::string> names;
        for (const auto& [package, dependents] : neededBy) {
            names.insert(package);
            names.insert(dependents.begin(), dependents.end());
        }
        for (const auto& name : names)
            if (!missing.count(name)) packages.push_back(formula(name));
    }
    WhyNode trace(const std::string& top, int maxDepth = 6) { return tracer(maxDepth).trace(formula(top), packages); }
};

WhyNode end(const std::string& name) {
    WhyNode node;
    node.packageId = "brew:" + name;
    node.name = name;
    return node;
}

WhyNode with(WhyNode node, std::vector<WhyNode> children) {
    node.requiredBy = std::move(children);
    return node;
}

WhyNode marked(WhyNode node, bool cycle, bool truncated, bool repeated = false) {
    node.cycle = cycle;
    node.truncated = truncated;
    node.repeated = repeated;
    return node;
}

} // namespace

TEST(WhyTracer, TreeShapesAndRoots) {
    struct Case {
        std::string title;
        std::map<std::string, std::vector<std::string>> edges;
        int maxDepth;
        WhyNode expected;
        std::vector<std::string> roots;
    };
    const std::vector<Case> cases = {
        {"nothing needs it", {}, 6, end("a"), {"brew:a"}},
        {"depth 0 asks the top and cuts", {{"a", {"b"}}}, 0, marked(end("a"), false, true), {}},
        {"negative depth behaves like 0", {{"a", {"b"}}}, -3, marked(end("a"), false, true), {}},
        {"a cycle ends at the package already on the path",
         {{"a", {"c", "b"}}, {"c", {"a"}}},
         6,
         with(end("a"), {end("b"), with(end("c"), {marked(end("a"), true, false)})}),
         {"brew:b"}},
        {"the same dependent twice gives one child", {{"a", {"b", "b"}}}, 6, with(end("a"), {end("b")}), {"brew:b"}},
        {"a chain is cut at the depth limit",
         {{"a", {"b"}}, {"b", {"c"}}, {"c", {"d"}}},
         2,
         with(end("a"), {with(end("b"), {marked(end("c"), false, true)})}),
         {}},
    };
    for (const auto& c : cases) {
        Graph graph(c.edges);
        WhyNode root = graph.trace("a", c.maxDepth);
        EXPECT_EQ(root, c.expected) << c.title << "\n" << BrindlewickJSON::encode(root, true);
        EXPECT_EQ(root.roots(), c.roots) << c.title;
        for (const auto& [name, count] : graph.asked) EXPECT_EQ(count, 1) << c.title << ": " << name;
    }
}

TEST(WhyTracer, ResolvesNamesByIdentifierThenDisplayNameAndKeepsUnknownNamesAsEnds) {
    Graph graph({{"lib", {"Tool Display", "ghost", "other"}}});
    graph.packages = {formula("lib"), formula("tool", "Tool Display"), formula("other"),
                      // A package of another manager with the same name is never taken.
                      ManagedPackage(ManagerKind::cask, "ghost", "ghost", "1", std::nullopt, false,
                                     ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::unknown,
                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, {})};
    WhyNode root = graph.trace("lib");
    ASSERT_EQ(root.requiredBy.size(), 3u);
    WhyNode tool = end("tool");
    tool.name = "Tool Display";
    EXPECT_EQ(root.requiredBy[0], tool);
    EXPECT_EQ(root.requiredBy[1], end("ghost")) << "unresolved: built from the manager and the name";
    EXPECT_EQ(root.requiredBy[2], end("other"));
    EXPECT_EQ(graph.asked.count("ghost"), 0u) << "an unresolved name costs no question";
    EXPECT_EQ(graph.asked["tool"], 1);
}

TEST(WhyTracer, AFailedQueryEndsItsBranchOnly) {
    Graph graph({{"a", {"b", "c"}}, {"b", {"d"}}});
    graph.failing = {"b"};
    WhyNode root = graph.trace("a");
    WhyNode failed = end("b");
    failed.error = "brew uses failed";
    EXPECT_EQ(root, with(end("a"), {failed, end("c")}));
    EXPECT_EQ(root.roots(), std::vector<std::string>{"brew:c"});

    graph.failing = {"a"};
    graph.asked.clear();
    root = graph.trace("a");
    EXPECT_EQ(root.error, "brew uses failed");
    EXPECT_TRUE(root.requiredBy.empty());
    EXPECT_TRUE(root.roots().empty());
    EXPECT_EQ(graph.asked.size(), 1u);
}

// A package reached over two paths is expanded once, where it is nearest to the top; elsewhere it is a
// repeated end, or drawn as it is when it would be an end there anyway.
TEST(WhyTracer, SharedDependentsAreExpandedOnceAtTheirShallowestPlace) {
    // a ← b ← x ← y ← z, and a ← c ← y: y is nearest to the top under c although b's branch is drawn first.
    Graph graph({{"a", {"b", "c"}}, {"b", {"x"}}, {"x", {"y"}}, {"c", {"y"}}, {"y", {"z"}}});
    WhyNode root = graph.trace("a");
    WhyNode expected = with(end("a"), {with(end("b"), {with(end("x"), {marked(end("y"), false, false, true)})}),
                                       with(end("c"), {with(end("y"), {end("z")})})});
    EXPECT_EQ(root, expected) << BrindlewickJSON::encode(root, true);
    EXPECT_EQ(root.roots(), std::vector<std::string>{"brew:z"});
    for (const auto& [name, count] : graph.asked) EXPECT_EQ(count, 1) << name;

    // At the depth limit a repeated occurrence is cut like any other.
    root = graph.trace("a", 3);
    EXPECT_EQ(root.requiredBy[0].requiredBy[0].requiredBy[0], marked(end("y"), false, true));

    // Shared ends and shared failures are drawn as they are under every parent.
    Graph shared({{"a", {"b", "c"}}, {"b", {"d", "e"}}, {"c", {"d", "e"}}});
    shared.failing = {"e"};
    root = shared.trace("a");
    WhyNode failed = end("e");
    failed.error = "brew uses failed";
    EXPECT_EQ(root, with(end("a"), {with(end("b"), {end("d"), failed}), with(end("c"), {end("d"), failed})}));
    EXPECT_EQ(root.roots(), (std::vector<std::string>{"brew:d", "brew:d"}));
}

// Layers of packages where every package is needed by every package of the next layer: the number of paths
// grows as the width to the power of the depth, the questions and the tree only with the packages and edges.
TEST(WhyTracer, AsksEachPackageOnceWhateverTheNumberOfPaths) {
    const int layers = 12, width = 6;
    std::map<std::string, std::vector<std::string>> edges;
    auto name = [](int layer, int index) { return "p" + std::to_string(layer) + "-" + std::to_string(index); };
    for (int layer = 0; layer + 1 < layers; ++layer)
        for (int index = 0; index < width; ++index)
            for (int next = 0; next < width; ++next) edges[name(layer, index)].push_back(name(layer + 1, next));
    Graph graph(edges);
    WhyNode root = graph.trace("p0-0", layers);
    EXPECT_EQ(graph.asked.size(), static_cast<std::size_t>((layers - 1) * width + 1));
    for (const auto& [package, count] : graph.asked) EXPECT_EQ(count, 1) << package;

    std::function<std::size_t(const WhyNode&)> count = [&](const WhyNode& node) {
        std::size_t total = 1;
        for (const auto& child : node.requiredBy) total += count(child);
        return total;
    };
    // The top, then for every expanded package one node per dependent edge.
    EXPECT_EQ(count(root), static_cast<std::size_t>(1 + width + (layers - 2) * width * width));
    auto roots = root.roots();
    EXPECT_EQ(std::set<std::string>(roots.begin(), roots.end()).size(), static_cast<std::size_t>(width));
}
