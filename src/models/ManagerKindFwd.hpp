#pragma once
// The kind of a package manager or install source, declared without its list: a header that only names the
// type (a member, a parameter, a list of kinds) includes this one, so a new kind recompiles only the files
// that name its cases. The underlying type is written here and in models/ManagerKind.hpp alike. The JSON
// coders are declared with it: a file that encodes a record holding a kind must find them, else the json
// library would quietly write the kind's number instead of its raw value.

#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick {

enum class ManagerKind : int;
BRINDLEWICK_JSON_ENUM(ManagerKind)

} // namespace brindlewick
