#pragma once
// A fake manager program together with the ManagerContext an adapter's scan or dependents query receives:
// the real process runner, an environment without the machine's PATH, and adjustable scan options.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/adapters/PackageManagerAdapter.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/process/ProcessRunner.hpp"

namespace brindlewick::testing {

struct FakeManager {
    FakeManager(const TempDir& dir, const std::string& name)
        : program(dir / "bin", name),
          runner(std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}, {"HOME", (dir / "home").string()}},
                 ProcessRunner::Duration(30)) {
        context.executable = program.path();
        context.runner = &runner;
        context.options.timeout = std::chrono::seconds(30);
    }
    FakeProgram program;
    ProcessRunner runner;
    ManagerContext context;
};

// What a scan gave: its packages, and the message of a PartialScanError (empty when the scan was whole).
struct ScanOutcome {
    std::vector<ManagedPackage> packages;
    std::string warning;
};
inline ScanOutcome scanOutcome(const PackageManagerAdapter& adapter, const ManagerContext& context) {
    try {
        return {adapter.scan(context), ""};
    } catch (const PartialScanError& partial) {
        return {partial.packages(), partial.what()};
    }
}

// One row of a table of answers a scan may not be able to read: no warning where `expected` is empty, else a
// warning that holds it.
inline void expectWarningHolding(const std::string& warning, const std::string& expected) {
    if (expected.empty())
        EXPECT_EQ(warning, "");
    else
        EXPECT_NE(warning.find(expected), std::string::npos) << warning;
}

} // namespace brindlewick::testing
