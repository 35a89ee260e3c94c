#pragma once
// Every installation of Python, Ruby, Node and Homebrew found on this Mac (`managers instances`): where its
// program lies, where it comes from, its version, where it keeps its packages and how many, and whether it
// is the one the tool scans and changes (the first on the search path).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

struct ManagerInstances {
    struct Instance {
        // pip for a Python, gem for a Ruby, npm for a Node, brew for a Homebrew.
        ManagerKind manager = ManagerKind::pip;
        // The interpreter (python3, ruby, node) or the brew program, as found (links not resolved).
        std::string path;
        // Where the installation comes from: "Homebrew", "pyenv", "nvm", "macOS" …
        std::string source;
        // Absent when it could not be learned.
        std::optional<std::string> version;
        std::optional<std::string> packagesPath;
        std::optional<std::int64_t> packageCount;
        // The first on the search path: the one the tool works with.
        bool active = false;
        // Why the installation could not be asked; absent when asking worked.
        std::optional<std::string> error;

        // The installation's identity.
        const std::string& id() const { return path; }
        bool operator==(const Instance&) const = default;
    };

    Date generatedAt{};
    std::vector<Instance> instances;
};

struct ManagerInstanceHash {
    std::size_t operator()(const ManagerInstances::Instance& instance) const noexcept;
};

// Every key is written; the four optional fields as null when absent, and read as absent when missing or
// null. Every other key is required; the date is the shared coder's whole-seconds UTC form.
void to_json(json& j, const ManagerInstances::Instance& instance);
void from_json(const json& j, ManagerInstances::Instance& instance);
void to_json(json& j, const ManagerInstances& report);
void from_json(const json& j, ManagerInstances& report);

} // namespace brindlewick
