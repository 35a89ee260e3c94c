#pragma once
// Small local sources for the real go, cpanm and luarocks programs, so that they install and report
// packages without any network: a Go module proxy in a folder (file://), a CPAN mirror in a folder
// (file://) and a LuaRocks server folder. Each builder returns the settings the program needs.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "core/process/ExecutableLocator.hpp"

namespace brindlewick::testing {

// Runs a shell line with exactly `environment` within the deadline of every run; true on exit 0, and a failure
// of the test naming the line otherwise.
inline bool shell(const std::string& line, const std::map<std::string, std::string>& environment) {
    RunResult run = runShell(line, environment);
    EXPECT_EQ(run.exitCode, 0) << line << "\n" << run.out << run.err;
    return run.exitCode == 0;
}

// The environment a fixture is built in: the test's own home and temporary folders, the machine's programs.
inline std::map<std::string, std::string> fixtureEnvironment(const TempDir& dir) {
    auto environment = isolatedEnvironment(dir);
    environment["PATH"] = systemProgramPath;
    return environment;
}

// A Go module proxy folder holding example.com/tool at v1.2.0 (with the program cmd/tool) and a listed
// v1.3.0. Returns the environment for go: its own GOPATH, cache and program folder in `dir`.
inline std::map<std::string, std::string> goProxy(const TempDir& dir) {
    std::filesystem::path stage = dir / "stage/example.com/tool@v1.2.0";
    dir.write("stage/example.com/tool@v1.2.0/go.mod", "module example.com/tool\n\ngo 1.19\n");
    dir.write("stage/example.com/tool@v1.2.0/cmd/tool/main.go", "package main\n\nfunc main() {}\n");
    std::filesystem::path versions = dir / "proxy/example.com/tool/@v";
    dir.write("proxy/example.com/tool/@v/list", "v1.2.0\nv1.3.0\n");
    for (const char* version : {"v1.2.0", "v1.3.0"}) {
        dir.write(versions / (std::string(version) + ".mod"), "module example.com/tool\n\ngo 1.19\n");
        dir.write(versions / (std::string(version) + ".info"), std::string(R"({"Version":")") + version + R"("})");
    }
    shell("cd " + shellQuote((dir / "stage").string()) +
              " && python3 -c 'import os, sys, zipfile\n"
              "with zipfile.ZipFile(sys.argv[1], \"w\") as z:\n"
              "    [z.write(os.path.join(r, n)) for r, _, f in os.walk(\"example.com\") for n in f]' " +
              shellQuote((versions / "v1.2.0.zip").string()),
          fixtureEnvironment(dir));
    return {{"GOPROXY", "file://" + (dir / "proxy").string()},
            {"GOSUMDB", "off"},
            {"GOFLAGS", "-mod=mod"},
            {"GOPATH", (dir / "gopath").string()},
            {"GOCACHE", (dir / "gocache").string()},
            {"GOBIN", (dir / "gobin").string()}};
}

// A local Go module example.com/hello with the program cmd/hi, built from the checkout.
inline std::filesystem::path goCheckout(const TempDir& dir) {
    dir.write("hello/go.mod", "module example.com/hello\n\ngo 1.19\n");
    dir.write("hello/cmd/hi/main.go", "package main\n\nfunc main() {}\n");
    return dir / "hello";
}

// A CPAN mirror folder with the distribution Foo-Bar 1.23 (module Foo::Bar). Returns the cpanm options
// (PERL_CPANM_OPT) that make cpanm use only that mirror.
inline std::string cpanMirror(const TempDir& dir) {
    dir.write("dist/Foo-Bar-1.23/lib/Foo/Bar.pm", "package Foo::Bar;\nour $VERSION = '1.23';\n1;\n");
    dir.write("dist/Foo-Bar-1.23/Makefile.PL",
              "use ExtUtils::MakeMaker;\nWriteMakefile(NAME => 'Foo::Bar', VERSION_FROM => 'lib/Foo/Bar.pm', "
              "ABSTRACT => 'A small test distribution', AUTHOR => 'Test Author <t@example.org>', "
              "LICENSE => 'perl');\n");
    dir.write("mirror/modules/02packages.details.txt",
              "File:         02packages.details.txt\nLine-Count:   1\n\n"
              "Foo::Bar                          1.23  T/TE/TEST/Foo-Bar-1.23.tar.gz\n");
    std::filesystem::create_directories(dir / "mirror/authors/id/T/TE/TEST");
    shell("cd " + shellQuote((dir / "dist").string()) + " && tar czf " +
              shellQuote((dir / "mirror/authors/id/T/TE/TEST/Foo-Bar-1.23.tar.gz").string()) +
              " Foo-Bar-1.23 && gzip " + shellQuote((dir / "mirror/modules/02packages.details.txt").string()),
          fixtureEnvironment(dir));
    return "--mirror file://" + (dir / "mirror").string() + " --mirror-only --notest --quiet";
}

// A rock "hello" 1.0-1 as a local rockspec, and a LuaRocks server folder that offers 1.1-1. Returns the
// LuaRocks configuration file that names only that server and makes the user's tree the default one.
inline std::filesystem::path luaRocksServer(const TempDir& dir) {
    const std::string rockspec = "package = \"hello\"\nversion = \"VERSION\"\nsource = { url = \"file:///dev/null\" }\n"
                                 "description = { summary = \"A small test rock\", license = \"MIT\" }\n"
                                 "build = { type = \"builtin\", modules = { hello = \"hello.lua\" } }\n";
    auto withVersion = [&](const std::string& version) {
        std::string text = rockspec;
        text.replace(text.find("VERSION"), 7, version);
        return text;
    };
    dir.write("rock/hello.lua", "return {}\n");
    dir.write("rock/hello-1.0-1.rockspec", withVersion("1.0-1"));
    dir.write("rocks-server/hello-1.1-1.rockspec", withVersion("1.1-1"));
    std::filesystem::path config =
        dir.write("luarocks-config.lua",
                  "rocks_servers = { " + shellQuote((dir / "rocks-server").string()) + " }\nlocal_by_default = true\n");
    auto environment = fixtureEnvironment(dir);
    environment["LUAROCKS_CONFIG"] = config.string();
    shell("luarocks-admin make-manifest " + shellQuote((dir / "rocks-server").string()) + " >/dev/null", environment);
    return config;
}

} // namespace brindlewick::testing
