// Looking changes nothing: a full scan with every real manager this machine has, under a home folder of the
// test's own, leaves that folder as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <nlohmann/json.hpp>

#include "../core/adapters/RealManagers.hpp"
#include "LoopbackServer.hpp"
#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "models/BrindlewickJSON.hpp"
#include "core/util/ShellQuote.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;

namespace {

// Every entry below `root` (links not followed): its path, kind, size and time of last change, one a line.
std::vector<std::string> treeListing(const fs::path& root) {
    std::vector<std::string> lines;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        auto status = it->symlink_status();
        std::string line = it->path().lexically_relative(root).string();
        if (fs::is_symlink(status)) {
            line += " -> " + fs::read_symlink(it->path()).string();
        } else if (fs::is_regular_file(status)) {
            line += " " + std::to_string(fs::file_size(it->path())) + " " +
                    std::to_string(static_cast<long long>(fs::last_write_time(it->path()).time_since_epoch().count()));
        } else {
            line += "/";
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

// The managers run as a user has them: no variable of the test points their caches or logs anywhere, so each
// writes where it writes by default. cpanm makes ~/.cpanm/work/<n>/build.log on every `cpanm --version`, npm
// its debug log (~/.npm/_logs) on every run and the registry's answers of `npm outdated` in ~/.npm/_cacache.
// npm's registry is a loopback server of ours named in npm's own variable, pip's index a closed loopback port
// (pip's own PIP_INDEX_URL, no retries, so that it gives up at once). Cargo is left out: here it is rustup's
// proxy without a toolchain, which writes its settings into any home folder that has none.
TEST(LookingLeavesNoTrace, AFullScanWithTheRealManagersLeavesTheHomeFolderAsItWas) {
    auto programs = systemPrograms({"npm", "node", "cpanm", "perl", "luarocks", "go"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    auto pip = realPipEnvironment(dir / "venv", environment);
    if (!pip.bin) GTEST_SKIP() << pip.missing;

    LoopbackServer registry;
    registry.answer("/left-pad", json{{"name", "left-pad"},
                                      {"dist-tags", {{"latest", "1.3.0"}}},
                                      {"versions",
                                       {{"1.0.0", {{"name", "left-pad"}, {"version", "1.0.0"}}},
                                        {"1.3.0", {{"name", "left-pad"}, {"version", "1.3.0"}}}}}}
                                     .dump());
    dir.write("npm-prefix/lib/node_modules/left-pad/package.json", R"({"name": "left-pad", "version": "1.0.0"})");
    environment["PATH"] = pip.bin->string() + ":" + programs.path();
    environment["npm_config_prefix"] = (dir / "npm-prefix").string();
    environment["npm_config_registry"] = registry.base() + "/";
    environment["PIP_INDEX_URL"] = "http://127.0.0.1:9/simple";
    environment["PIP_RETRIES"] = "0";
    // What a user's home holds before: a shell's start-up file, a Go program installed into Go's own folders
    // there (~/go, from a module proxy in a folder that offers a newer version) and a rock in LuaRocks' tree
    // there (~/.luarocks). LuaRocks then looks for newer rocks on a closed loopback port.
    dir.write("home/.zshrc", "export EDITOR=vi\n");
    auto goInstall = environment;
    for (const auto& [key, value] : goProxy(dir))
        if (key == "GOPROXY" || key == "GOSUMDB" || key == "GOFLAGS") environment[key] = goInstall[key] = value;
    ASSERT_TRUE(shell("go install example.com/tool/cmd/tool@v1.2.0", goInstall));
    environment["LUAROCKS_CONFIG"] = luaRocksServer(dir).string();
    ASSERT_TRUE(shell("cd " + shellQuote((dir / "rock").string()) + " && luarocks --local make hello-1.0-1.rockspec",
                      environment));
    environment["LUAROCKS_CONFIG"] =
        dir.write("offline-luarocks.lua", "rocks_servers = { \"http://127.0.0.1:9/\" }\n").string();
    auto before = treeListing(dir / "home");

    auto scanned = runConfined({"scan", "--json"}, environment);
    ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
    auto report = BrindlewickJSON::parse(scanned.out);
    std::set<std::string> available;
    for (const auto& status : report["managers"])
        if (status["available"] == true) available.insert(status["kind"].get<std::string>());
    for (const char* kind : {"npm", "pip", "cpan", "luarocks", "go"})
        EXPECT_TRUE(available.count(kind)) << kind << "\n" << report["managers"].dump();
    // The look-ups ran: npm asked the registry, Go learnt the newer version from its proxy.
    EXPECT_FALSE(registry.targets().empty());
    bool goChecked = false;
    for (const auto& package : report["packages"])
        if (package["id"] == "go:example.com/tool/cmd/tool") goChecked = package["latestVersion"] == "v1.3.0";
    EXPECT_TRUE(goChecked) << report["packages"].dump();

    auto after = treeListing(dir / "home");
    std::vector<std::string> gone, come;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(come));
    EXPECT_EQ(come, std::vector<std::string>{}) << "written by the scan";
    EXPECT_EQ(gone, std::vector<std::string>{}) << "changed or removed by the scan";
    // The tool's own folder for the managers' writes is gone as well.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(text::startsWith(entry.path().filename().string(), "brindlewick-looking-")) << entry.path();
}
