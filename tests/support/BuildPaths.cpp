/*
 * Defines each build path once; the included extern declarations give these const pointers
 * external linkage.
 */
#include "BuildPaths.hpp"

namespace brindlewick::testing::build {
const char* const program = BRINDLEWICK_BUILT_PROGRAM;
const char* const engineDriver = BRINDLEWICK_BUILT_ENGINE_DRIVER;
const char* const sourceFolder = BRINDLEWICK_SOURCE_FOLDER;
const char* const unicodeDataFolder = BRINDLEWICK_UNICODE_DATA_FOLDER;
} // namespace brindlewick::testing::build
