// Answers of the OSV service: one advisory (with its ISO 8601 dates, applied to an installed package, so
// that its affected ranges and its CVSS vectors are scored), a batch answer, and a CVSS v3 vector alone. The
// first byte picks the reader (FuzzInput.hpp).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.hpp"
#include "core/audit/CVSS.hpp"
#include "core/audit/OSVClient.hpp"
#include "core/audit/OSVRecord.hpp"
#include "models/util/ISODate.hpp"

using namespace brindlewick;
using fuzzing::FamilyInput;

namespace {
const fuzzing::Readers readers = {
    // 0: an advisory, applied to the first package it names at a version the input's second part gives.
    [](const FamilyInput& in) {
        auto record = OSV::Record::parse(in.first);
        if (in.first.size() < 100) ISODate::parse(in.first);
        if (!record) return;
        std::string name = "lodash", ecosystem = "npm";
        if (!record->affected.empty()) {
            name = record->affected.front().name;
            ecosystem = record->affected.front().ecosystem;
        }
        record->vulnerability(name, ecosystem, in.second.empty() ? "4.17.11" : in.second);
    },
    // 1: a batch answer to three queries.
    [](const FamilyInput& in) { OSV::parseBatch(in.text, 3, "api.osv.dev"); },
    // 2: a CVSS vector.
    [](const FamilyInput& in) { CVSS::baseScore(in.text); },
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::readFamily(readers, data, size);
}
