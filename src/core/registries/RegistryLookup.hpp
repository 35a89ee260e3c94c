#pragma once
// Pieces shared by the adapters that ask public package registries: where a registry is and how long it is
// waited for, the order of search hits and the bounded fan-out of one look-up per package. Their addresses
// are built with WebAddress.
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include "core/util/Stop.hpp"
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brindlewick {
struct Context;
} // namespace brindlewick

namespace brindlewick::RegistryLookup {

// The seconds one request to a registry may take.
inline constexpr double timeout = 15;

// The context's base address of `endpoint` (ToolReleases::baseAddress), or `fallback` when it names none.
std::string baseAddress(const Context* context, std::string_view endpoint, const char* fallback);

// The order of search hits by name: a name equal to the term (both lower-cased; `lowerTerm` already is)
// first, then shorter names (in characters) before longer ones, then plain ascending text order.
bool nameMatchLess(const std::string& a, const std::string& b, const std::string& lowerTerm);

// Calls `lookup` once per distinct key, at most fanOutLimit at a time, and gathers the keys that got an
// answer. A look-up that answers nothing leaves its key out; one that throws leaves it out too, and the first
// such error is kept in `failure`: the newest versions were then not all learnt, which is no "up to date".
// Stops starting new look-ups once `stop` is requested; the running ones get the token.
using Lookup = std::function<std::optional<std::string>(const std::string& key, StopToken stop)>;
struct Found {
    std::map<std::string, std::string> answers;
    std::exception_ptr failure;
};
Found lookupAll(const std::vector<std::string>& keys, const Lookup& lookup, StopToken stop = {});

} // namespace brindlewick::RegistryLookup
