// The newest versions of pnpm's, Yarn's and Bun's global packages come from the npm registry. A registry that
// cannot be asked (an error status, a redirect away from https, an answer without end) or that answers with
// a body naming no usable version leaves the package not checked, through the built program: `update --all`
// skips it with that reason and names the registry, never "Everything is up to date.".
#include <gtest/gtest.h>

#include "LoopbackServer.hpp"
#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

TEST(RegistryFailures, AnUnanswerableRegistryLeavesThePackagesOfPnpmYarnAndBunNotChecked) {
    LoopbackServer registry;
    registry.getWith("/status/left-pad/latest", [](const LoopbackServer::Request&, LoopbackServer::Reply& response) {
        response.status = 503;
        response.setContent("busy", "text/plain");
    });
    registry.getWith("/redirect/left-pad/latest", [](const LoopbackServer::Request&, LoopbackServer::Reply& response) {
        response.redirectTo("http://registry.example/left-pad/latest");
    });
    registry.getWith("/endless/left-pad/latest", [](const LoopbackServer::Request&, LoopbackServer::Reply& response) {
        response.streamChunks("application/json", [](const LoopbackServer::ChunkWriter& write) {
            static const std::string block(1 << 20, ' ');
            return write(block.data(), block.size());
        });
    });
    registry.answer("/binary/left-pad/latest", std::string("\0\xff<html>", 8));
    registry.answer("/option/left-pad/latest", R"({"version":"--force"})");
    registry.answer("/number/left-pad/latest", R"({"version":5})");
    registry.answer("/fine/left-pad/latest", R"({"version": "1.0.0"})");

    for (const std::string manager : {"pnpm", "yarn", "bun"}) {
        TempDir dir;
        auto environment = isolatedEnvironment(dir);
        FakeJSGlobalManager fake(dir, manager, environment);

        for (const std::string failure : {"status", "redirect", "endless", "binary", "option", "number"}) {
            std::string shown = manager + " " + failure;
            environment["npm_config_registry"] = registry.base() + "/" + failure;
            auto update = runBinary({"update", "--all", "-m", manager}, environment);
            // The package is skipped as not checked, which is no failure of the update (exit code 0), and never
            // called up to date.
            EXPECT_EQ(update.exitCode, 0) << shown << "\n" << update.out << update.err;
            EXPECT_TRUE(text::contains(update.out, "– " + manager + ":left-pad: not checked\n")) << shown << "\n"
                                                                                                 << update.out;
            EXPECT_FALSE(text::contains(update.out, "up to date")) << shown << "\n" << update.out;
            EXPECT_TRUE(text::contains(update.err, "127.0.0.1") || text::contains(update.err, "registry.example"))
                << shown << "\n"
                << update.err;
        }
        // The same packages with a registry that answers: up to date.
        environment["npm_config_registry"] = registry.base() + "/fine";
        auto current = runBinary({"update", "--all", "-m", manager}, environment);
        EXPECT_EQ(current.exitCode, 0) << manager << "\n" << current.err;
        EXPECT_TRUE(text::contains(current.out, "Everything is up to date.")) << manager << "\n" << current.out;
        EXPECT_TRUE(callsOf(fake.program, "add").empty()) << manager;
    }
}
