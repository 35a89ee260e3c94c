#pragma once
// Checks JSON documents against the schemas in schemas/ with Python's jsonschema (Draft 2020-12), all cases in
// one run of the validator; a "$ref" into another schema (defs.json, which holds what they share) resolves
// offline by that schema's $id.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestSupport.hpp"

namespace brindlewick::testing {

struct SchemaCase {
    std::string schema; // the file name in schemas/ without ".json"
    nlohmann::json document;
    bool valid;
    std::string label; // names the case in a mismatch
};

// One line per case whose outcome differs from `valid` (its label, what was expected and the validator's
// first messages), then "done"; a schema that is no valid schema ends the run with Python's error. The
// documents and the list of cases are written into `dir`.
std::string schemaMismatches(const TempDir& dir, const std::vector<SchemaCase>& cases);

// The Python that has jsonschema: the virtual environment scripts/install-deps --test makes where the system's
// Python may not take packages (Homebrew's), else the system's python3 (Debian's python3-jsonschema;
// systemProgramPath, never a shim that reads the real home folder).
std::optional<fs::path> pythonWithJSONSchema();

} // namespace brindlewick::testing
