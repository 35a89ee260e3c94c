#pragma once
// One search hit, as every adapter's search produces it. The search service completes the installed
// version, the privileges and the exact-version support before ranking. (The JSON form and the search
// report join with the search command.)
#include <optional>
#include <string>

#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

class SearchResult {
public:
    // The id becomes "<manager>:<identifier>"; an absent name falls back to the identifier. Nothing is
    // validated or trimmed.
    SearchResult(ManagerKind manager, std::string identifier, std::optional<std::string> name = std::nullopt,
                 std::optional<std::string> version = std::nullopt,
                 std::optional<std::string> description = std::nullopt,
                 std::optional<std::string> homepage = std::nullopt,
                 std::optional<std::string> installedVersion = std::nullopt, bool requiresPrivileges = false,
                 bool supportsExactVersion = false, std::optional<std::string> note = std::nullopt)
        : id_(ManagedPackage::makeID(manager, identifier)), manager_(manager), identifier_(std::move(identifier)),
          name(name ? std::move(*name) : identifier_), version(std::move(version)),
          description(std::move(description)), homepage(std::move(homepage)),
          installedVersion(std::move(installedVersion)), requiresPrivileges(requiresPrivileges),
          supportsExactVersion(supportsExactVersion), note(std::move(note)) {}

    const std::string& id() const { return id_; }
    ManagerKind manager() const { return manager_; }
    const std::string& identifier() const { return identifier_; }
    // True exactly when installedVersion is present (an empty text counts).
    bool isInstalled() const { return installedVersion.has_value(); }

private:
    std::string id_;
    ManagerKind manager_;
    std::string identifier_;

public:
    std::string name;
    std::optional<std::string> version;
    std::optional<std::string> description;
    std::optional<std::string> homepage;
    std::optional<std::string> installedVersion;
    bool requiresPrivileges = false;
    bool supportsExactVersion = false;
    std::optional<std::string> note;

    friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

} // namespace brindlewick
