#pragma once
// The base score of a CVSS v3 vector as FIRST's CVSS v3.1 standard defines it: its metric weights, the impact and
// exploitability formulas for unchanged and changed scope, and its Roundup. Pure functions; an unusable
// vector simply has no score.
#include <optional>
#include <string_view>

namespace brindlewick::CVSS {

// The base score (0.0 to 10.0, one decimal) of a vector such as
// "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H". Components are split at "/" (empty ones ignored), each at
// its first ":" into key and value; components that do not give two non-empty pieces, unknown keys (temporal
// and environmental metrics among them) and the order are ignored; a repeated key takes its last value. Keys
// and values are case-sensitive. "CVSS" must be present with a value beginning with "3" (3.0 is scored as
// 3.1); "S" must be present ("C" is changed scope, any other value unchanged); AV, AC, PR, UI, C, I and A
// must each carry a value of the CVSS v3.1 weight tables. Otherwise nothing. An impact of 0 gives 0.0.
std::optional<double> baseScore(std::string_view vector);

// CVSS v3.1's Roundup in its integer form: the smallest number with one decimal that is not below
// the input, free of floating-point noise (4.000001 is 4.0, 4.02 is 4.1).
double roundUp(double value);

} // namespace brindlewick::CVSS
