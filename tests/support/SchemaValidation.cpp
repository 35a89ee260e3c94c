/*
 * Turns a list of schema cases into files, has one Python process validate them all and hands back
 * that process's output as text. schemaMismatches writes each document and a manifest of the cases
 * into the given folder, then runs the embedded program with the manifest's path as its argument.
 * pythonWithJSONSchema picks the interpreter for it. An output of just "done" and a line break
 * means that each case came out as expected.
 */
#include "SchemaValidation.hpp"

#include <unistd.h>

#include "ProgramSupport.hpp"

namespace brindlewick::testing {

std::string schemaMismatches(const TempDir& dir, const std::vector<SchemaCase>& cases) {
    nlohmann::json manifest = nlohmann::json::array();
    for (std::size_t i = 0; i < cases.size(); ++i)
        manifest.push_back(
            {{"schema", std::string(BRINDLEWICK_SOURCE_DIR) + "/schemas/" + cases[i].schema + ".json"},
             {"document", dir.write("case" + std::to_string(i) + ".json", cases[i].document.dump()).string()},
             {"valid", cases[i].valid},
             {"label", cases[i].label.empty() ? "case " + std::to_string(i) : cases[i].label}});
    // A case is a mismatch when having no errors differs from `valid`: a document with two errors
    // and `valid` false prints nothing, while the same document with `valid` true prints its label
    // and up to two messages.
    const char* program = R"PY(
import glob, json, os, sys
from jsonschema import Draft202012Validator
cases = json.load(open(sys.argv[1]))
# Every schema by its $id, so that a "$ref" into defs.json (or any other schema) resolves offline.
folder = os.path.dirname(cases[0]["schema"]) if cases else "."
schemas = {}
for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
    schema = json.load(open(path))
    Draft202012Validator.check_schema(schema)
    schemas[schema["$id"]] = schema
try:
    from referencing import Registry, Resource
    registry = Registry().with_resources((id, Resource.from_contents(s)) for id, s in schemas.items())
    validator = lambda schema: Draft202012Validator(schema, registry=registry)
except ImportError: # jsonschema before 4.18 (Debian 12's 4.10) resolves through a store
    from jsonschema import RefResolver
    validator = lambda schema: Draft202012Validator(schema, resolver=RefResolver.from_schema(schema, store=schemas))
for case in cases:
    schema = json.load(open(case["schema"]))
    errors = list(validator(schema).iter_errors(json.load(open(case["document"]))))
    if bool(not errors) != case["valid"]:
        print(case["label"], case["schema"].rsplit("/", 1)[-1], "expected", "valid" if case["valid"] else "invalid",
              [e.message for e in errors][:2])
print("done")
)PY";
    auto python = pythonWithJSONSchema();
    if (!python) return "python3 is not on PATH";
    auto run = runProgram(*python, {"-c", program, dir.write("schema-cases.json", manifest.dump()).string()},
                          {{"LC_ALL", "C.UTF-8"}}, "", std::chrono::seconds(120));
    // Standard error is joined on, so a Python traceback reaches the caller as text too.
    return run.out + run.err;
}

std::optional<fs::path> pythonWithJSONSchema() {
    fs::path own = fs::path(BRINDLEWICK_SOURCE_DIR) / ".cache/test-python/bin/python3";
    if (::access(own.c_str(), X_OK) == 0) return own;
    return programOnPath("python3", systemProgramPath);
}

} // namespace brindlewick::testing
