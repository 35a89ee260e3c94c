#pragma once
// The build variants of one installed MacPorts port, as `variants <id>` shows them and `variants --json`
// prints them. Every key is always written (an absent description as null); reading needs every key except
// description.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick {

struct PortVariants {
    struct Variant {
        // Letters, digits and underscores, as MacPorts prints it; the variant's identity.
        std::string name;
        std::optional<std::string> description;
        // MacPorts marks it as a default variant of the port.
        bool isDefault = false;
        // The installed port was built with it.
        bool isActive = false;
        // Names of the variants it cannot be combined with.
        std::vector<std::string> conflicts;

        const std::string& id() const { return name; }
        friend bool operator==(const Variant&, const Variant&) = default;
    };

    // "port:<name>"
    std::string packageId;
    std::string name;
    // In the order MacPorts lists them.
    std::vector<Variant> variants;
};

void to_json(json& j, const PortVariants::Variant& variant);
void from_json(const json& j, PortVariants::Variant& variant);
void to_json(json& j, const PortVariants& variants);
void from_json(const json& j, PortVariants& variants);

} // namespace brindlewick

template <> struct std::hash<brindlewick::PortVariants::Variant> {
    std::size_t operator()(const brindlewick::PortVariants::Variant& variant) const noexcept;
};
