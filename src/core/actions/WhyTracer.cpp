#include "core/actions/WhyTracer.hpp"

#include <deque>
#include <exception>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/Context.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/ManagedPackage.hpp"

namespace brindlewick {

WhyTracer WhyTracer::live(const ScanReport& report, int maxDepth, const DependencyChecker& checker) {
    auto shared = std::make_shared<const std::pair<ScanReport, DependencyChecker>>(report, checker);
    WhyTracer tracer;
    tracer.maxDepth = maxDepth;
    tracer.fetch = [shared](const ManagedPackage& package) -> std::vector<std::string> {
        auto reports = shared->second.check({package}, shared->first);
        if (reports.empty()) return {};
        if (reports.front().error) throw CLIErrorText(*reports.front().error);
        return reports.front().dependents;
    };
    return tracer;
}

WhyTracer WhyTracer::live(const ScanReport& report, int maxDepth, const Context& context) {
    ExecutableLocator locator = ExecutableLocator::fromContext(context);
    DependencyChecker checker(ActionPlanner(SystemScanner::defaultAdapters(context), locator), locator, context);
    return live(report, maxDepth, checker);
}

namespace {

// What the manager said about one package: its distinct dependent names in ascending order, or why it
// could not say.
struct Answer {
    std::vector<std::string> names;
    std::optional<std::string> error;
};

// Dependent names to installed packages of one manager: the first package in list order whose identifier
// or, failing that, whose display name equals the name. Built once per trace, so resolving costs no scan of
// the list.
class Resolver {
  public:
    Resolver(ManagerKind manager, const std::vector<ManagedPackage>& packages) : packages_(packages) {
        for (std::size_t index = 0; index < packages.size(); ++index) {
            if (packages[index].manager() != manager) continue;
            byIdentifier_.try_emplace(packages[index].identifier(), index);
            byName_.try_emplace(packages[index].name, index);
        }
    }

    const ManagedPackage* resolve(const std::string& name) const {
        auto identifier = byIdentifier_.find(name);
        auto display = byName_.find(name);
        std::size_t best = packages_.size();
        if (identifier != byIdentifier_.end()) best = identifier->second;
        if (display != byName_.end() && display->second < best) best = display->second;
        return best < packages_.size() ? &packages_[best] : nullptr;
    }

  private:
    const std::vector<ManagedPackage>& packages_;
    std::unordered_map<std::string, std::size_t> byIdentifier_;
    std::unordered_map<std::string, std::size_t> byName_;
};

class Trace {
  public:
    Trace(const WhyTracer& tracer, const ManagedPackage& top, const std::vector<ManagedPackage>& packages)
        : tracer_(tracer), top_(top), resolver_(top.manager(), packages) {}

    WhyNode run() {
        measureDistances();
        path_.insert(top_.id());
        expanded_.insert(top_.id());
        return build(top_, 0);
    }

  private:
    // The one place the manager is asked; every package at most once.
    const Answer& answer(const ManagedPackage& package) {
        auto found = answers_.find(package.id());
        if (found != answers_.end()) return found->second;
        Answer result;
        try {
            std::vector<std::string> names = tracer_.fetch ? tracer_.fetch(package) : std::vector<std::string>{};
            std::set<std::string> distinct(names.begin(), names.end());
            result.names.assign(distinct.begin(), distinct.end());
        } catch (const std::exception& error) {
            result.error = error.what();
        }
        return answers_.emplace(package.id(), std::move(result)).first->second;
    }

    // Breadth first from the top: the smallest depth at which each package within the limit occurs. A
    // package is asked when it is taken from the queue, so packages at the limit are asked too (their
    // answer decides whether they are truncated) and nothing beyond the limit is.
    void measureDistances() {
        std::deque<std::pair<const ManagedPackage*, int>> queue;
        distance_[top_.id()] = 0;
        queue.emplace_back(&top_, 0);
        while (!queue.empty()) {
            auto [package, depth] = queue.front();
            queue.pop_front();
            const Answer& said = answer(*package);
            if (said.error || said.names.empty() || depth >= tracer_.maxDepth) continue;
            for (const auto& name : said.names) {
                const ManagedPackage* dependent = resolver_.resolve(name);
                if (!dependent || distance_.count(dependent->id())) continue;
                distance_[dependent->id()] = depth + 1;
                queue.emplace_back(dependent, depth + 1);
            }
        }
    }

    WhyNode leaf(const ManagedPackage& package) const {
        WhyNode node;
        node.packageId = package.id();
        node.name = package.name;
        return node;
    }

    // Depth first, children in ascending order of the names. A package is expanded only at its smallest
    // depth and only once; the tree's shape for every other occurrence follows from the answers alone.
    WhyNode build(const ManagedPackage& package, int depth) {
        WhyNode node = leaf(package);
        const Answer& said = answer(package);
        if (said.error) {
            node.error = said.error;
            return node;
        }
        if (said.names.empty()) return node;
        if (depth >= tracer_.maxDepth) {
            node.truncated = true;
            return node;
        }
        for (const auto& name : said.names) {
            const ManagedPackage* dependent = resolver_.resolve(name);
            if (!dependent) {
                WhyNode unresolved;
                unresolved.packageId = ManagedPackage::makeID(package.manager(), name);
                unresolved.name = name;
                node.requiredBy.push_back(std::move(unresolved));
                continue;
            }
            const std::string& id = dependent->id();
            if (path_.count(id)) {
                WhyNode cycle = leaf(*dependent);
                cycle.cycle = true;
                node.requiredBy.push_back(std::move(cycle));
                continue;
            }
            auto distance = distance_.find(id);
            if (distance != distance_.end() && distance->second == depth + 1 && !expanded_.count(id)) {
                expanded_.insert(id);
                path_.insert(id);
                node.requiredBy.push_back(build(*dependent, depth + 1));
                path_.erase(id);
                continue;
            }
            // Expanded at another place. An end that would have no children here anyway is drawn as it is.
            WhyNode other = leaf(*dependent);
            const Answer& otherSaid = answer(*dependent);
            if (otherSaid.error)
                other.error = otherSaid.error;
            else if (otherSaid.names.empty())
                ;
            else if (depth + 1 >= tracer_.maxDepth)
                other.truncated = true;
            else
                other.repeated = true;
            node.requiredBy.push_back(std::move(other));
        }
        return node;
    }

    const WhyTracer& tracer_;
    const ManagedPackage& top_;
    Resolver resolver_;
    std::unordered_map<std::string, Answer> answers_;
    std::unordered_map<std::string, int> distance_;
    std::unordered_set<std::string> path_;
    std::unordered_set<std::string> expanded_;
};

} // namespace

WhyNode WhyTracer::trace(const ManagedPackage& package, const std::vector<ManagedPackage>& packages) const {
    return Trace(*this, package, packages).run();
}

} // namespace brindlewick
