#pragma once
// Where this build put the programs the tests run, and the source folder. Only BuildPaths.cpp is compiled with
// the folders themselves: every other test file reads the same everywhere, so that another clone of the same
// code (CI's, after a session on the same machine) finds it in ccache.
namespace brindlewick::testing::build {
extern const char* const program;      // the tool
extern const char* const engineDriver; // the tool with the command that runs plan files
extern const char* const sourceFolder;
extern const char* const unicodeDataFolder; // Unicode's data files (BRINDLEWICK_UNICODE_DATA)
} // namespace brindlewick::testing::build

#define BRINDLEWICK_BINARY (::brindlewick::testing::build::program)
#define BRINDLEWICK_ENGINE_DRIVER (::brindlewick::testing::build::engineDriver)
#define BRINDLEWICK_SOURCE_DIR (::brindlewick::testing::build::sourceFolder)
