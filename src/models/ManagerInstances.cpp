/*
 * Hashes the found installations and converts them, and the report that holds them, to and from
 * JSON. The report functions pass the list to the JSON library, which calls the functions for a
 * single instance on each element.
 */
#include "models/ManagerInstances.hpp"

#include <functional>

#include "models/BrindlewickJSON.hpp"
#include "models/util/JSONIntegers.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

// Covers the same eight fields as equality, not just the path that id() returns, so two records of
// one installation with different versions count as different entries.
std::size_t ManagerInstanceHash::operator()(const ManagerInstances::Instance& instance) const noexcept {
    std::size_t seed = 0;
    std::hash<std::string> text;
    hashCombine(seed, text(ManagerKinds::rawValue(instance.manager)));
    hashCombine(seed, text(instance.path));
    hashCombine(seed, text(instance.source));
    // Each optional field has its own number for the absent case: 1 here, then 2, 3 and 11 below.
    // These are ordinary hash inputs, so a collision with a real value is possible and is settled
    // by equality.
    hashCombine(seed, instance.version ? text(*instance.version) : 1);
    hashCombine(seed, instance.packagesPath ? text(*instance.packagesPath) : 2);
    hashCombine(seed, instance.packageCount ? std::hash<std::int64_t>()(*instance.packageCount) : 3);
    hashCombine(seed, instance.active ? 5 : 7);
    hashCombine(seed, instance.error ? text(*instance.error) : 11);
    return seed;
}

void to_json(json& j, const ManagerInstances::Instance& instance) {
    j = json::object();
    j["manager"] = instance.manager;
    j["path"] = instance.path;
    j["source"] = instance.source;
    jsonio::putNullable(j, "version", instance.version);
    jsonio::putNullable(j, "packagesPath", instance.packagesPath);
    jsonio::putNullable(j, "packageCount", instance.packageCount);
    j["active"] = instance.active;
    jsonio::putNullable(j, "error", instance.error);
}

void from_json(const json& j, ManagerInstances::Instance& instance) {
    // Fields are overwritten one after another, so if a later key throws, the instance keeps the
    // values read up to then.
    instance.manager = jsonio::required<ManagerKind>(j, "manager");
    instance.path = jsonio::required<std::string>(j, "path");
    instance.source = jsonio::required<std::string>(j, "source");
    instance.version = jsonio::optional<std::string>(j, "version");
    instance.packagesPath = jsonio::optional<std::string>(j, "packagesPath");
    instance.packageCount = jsonio::optionalInteger<std::int64_t>(j, "packageCount");
    instance.active = jsonio::required<bool>(j, "active");
    instance.error = jsonio::optional<std::string>(j, "error");
}

void to_json(json& j, const ManagerInstances& report) {
    j = json::object();
    j["generatedAt"] = report.generatedAt;
    j["instances"] = report.instances;
}

void from_json(const json& j, ManagerInstances& report) {
    // The date is read before the list, so a bad date throws while `instances` is still untouched.
    report.generatedAt = jsonio::requiredWholeSecondsDate(j, "generatedAt");
    report.instances = jsonio::required<std::vector<ManagerInstances::Instance>>(j, "instances");
}

} // namespace brindlewick
