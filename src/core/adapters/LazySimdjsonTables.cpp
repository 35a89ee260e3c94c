// Storage under the names of the five tables simdjson's header reads directly, filled from the library when it
// is opened (LazySimdjson.cpp). This file must not see the header, which declares them constant. CMake reads
// the sizes from the library the tool is built with; they are checked against the opened one before anything
// is copied.
#if defined(BRINDLEWICK_LAZY_SIMDJSON)

#include <array>
#include <cstdint>

#include "core/adapters/LazySimdjsonTables.hpp"

alignas(16) unsigned char simdjsonErrorCodes[BRINDLEWICK_SIMDJSON_ERROR_CODES_SIZE] __asm__(
    "_ZN8simdjson8internal11error_codesE");
alignas(16) unsigned char simdjsonPowerOfTen[BRINDLEWICK_SIMDJSON_POWER_OF_TEN_SIZE] __asm__(
    "_ZN8simdjson8internal12power_of_tenE");
alignas(16) unsigned char simdjsonPowerOfFive128[BRINDLEWICK_SIMDJSON_POWER_OF_FIVE_128_SIZE] __asm__(
    "_ZN8simdjson8internal17power_of_five_128E");
alignas(16) unsigned char simdjsonStructuralOrWhitespace[BRINDLEWICK_SIMDJSON_STRUCTURAL_OR_WHITESPACE_SIZE] __asm__(
    "_ZN8simdjson8internal24structural_or_whitespaceE");
alignas(16) unsigned char
    simdjsonStructuralOrWhitespaceNegated[BRINDLEWICK_SIMDJSON_STRUCTURAL_OR_WHITESPACE_NEGATED_SIZE] __asm__(
        "_ZN8simdjson8internal32structural_or_whitespace_negatedE");

namespace brindlewick {

std::span<const LazySimdjsonTable> lazySimdjsonTables() {
    static const std::array<LazySimdjsonTable, 5> tables{{
        {"_ZN8simdjson8internal11error_codesE", simdjsonErrorCodes, sizeof simdjsonErrorCodes},
        {"_ZN8simdjson8internal12power_of_tenE", simdjsonPowerOfTen, sizeof simdjsonPowerOfTen},
        {"_ZN8simdjson8internal17power_of_five_128E", simdjsonPowerOfFive128, sizeof simdjsonPowerOfFive128},
        {"_ZN8simdjson8internal24structural_or_whitespaceE", simdjsonStructuralOrWhitespace,
         sizeof simdjsonStructuralOrWhitespace},
        {"_ZN8simdjson8internal32structural_or_whitespace_negatedE", simdjsonStructuralOrWhitespaceNegated,
         sizeof simdjsonStructuralOrWhitespaceNegated},
    }};
    return tables;
}

} // namespace brindlewick

#endif
