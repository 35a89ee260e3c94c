#include "SchemaValidation.hpp"

#include <cstdio>

#include "core/util/ShellQuote.hpp"

namespace brindlewick::testing {

std::string schemaMismatches(const TempDir& dir, const std::vector<SchemaCase>& cases) {
    nlohmann::json manifest = nlohmann::json::array();
    for (std::size_t i = 0; i < cases.size(); ++i)
        manifest.push_back({{"schema", std::string(BRINDLEWICK_SOURCE_DIR "/schemas/") + cases[i].schema + ".json"},
                            {"document", dir.write("case" + std::to_string(i) + ".json", cases[i].document.dump()).string()},
                            {"valid", cases[i].valid},
                            {"label", cases[i].label.empty() ? "case " + std::to_string(i) : cases[i].label}});
    const char* program = R"PY(
import json, sys
from jsonschema import Draft202012Validator
for case in json.load(open(sys.argv[1])):
    schema = json.load(open(case["schema"]))
    Draft202012Validator.check_schema(schema)
    errors = list(Draft202012Validator(schema).iter_errors(json.load(open(case["document"]))))
    if bool(not errors) != case["valid"]:
        print(case["label"], case["schema"].rsplit("/", 1)[-1], "expected", "valid" if case["valid"] else "invalid",
              [e.message for e in errors][:2])
print("done")
)PY";
    std::string command = "timeout 120 python3 -c " + shellQuote(program) + " " +
                          shellQuote(dir.write("schema-cases.json", manifest.dump()).string()) + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "could not start python3";
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
    return output;
}

} // namespace brindlewick::testing
