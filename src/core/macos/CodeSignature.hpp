#pragma once
// The code-signature facts of a file as the system's `codesign -dv --verbose=2` reports them. Code
// signatures exist on macOS only; elsewhere the facility is not available and no facts are reported.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "models/DetailSection.hpp"

namespace brindlewick {

struct Context;

namespace CodeSignature {
// The signature rows of one file: "Signature · Identifier", "… · Authority" (one per line), "… · TeamIdentifier",
// "… · Timestamp", "… · Runtime Version", "… · Format", and "Signature: not signed" for an unsigned file.
// Empty when codesign cannot run, takes longer than 15 s or exits with a code other than 0 or 1, and always
// where the facility does not exist.
std::vector<DetailSection::Field> of(const Context& context, const std::filesystem::path& file);
// The rows of codesign's report (its standard error).
std::vector<DetailSection::Field> parse(const std::string& report);
// Whether this system has code signatures at all.
bool available();
} // namespace CodeSignature

} // namespace brindlewick
