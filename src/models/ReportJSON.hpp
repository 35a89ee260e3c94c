#pragma once
// The scan report written straight from its records (JSONWriter), byte for byte what to_json and
// BrindlewickJSON::encode give for it, without the json tree of thousands of packages in between.
// The member lists here follow the to_json functions of the records; a test holds the two side by side.
#include <ostream>

#include "models/ManagedPackage.hpp"
#include "models/ScanReport.hpp"
#include "models/util/JSONWriter.hpp"

namespace brindlewick {

void writeJSON(JSONWriter& writer, const ManagedPackage& package);
void writeJSON(JSONWriter& writer, const ManagerStatus& status);
void writeJSON(JSONWriter& writer, const ScanReport& report);

namespace ReportJSON {
// The report as one document (pretty or compact) and a newline, written to `out` as it is produced.
void print(std::ostream& out, const ScanReport& report, bool pretty);
} // namespace ReportJSON

} // namespace brindlewick
