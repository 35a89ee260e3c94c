/*
 * Checks the lookup of Python projects from the typed name to the parsed answer. Names are
 * normalised first, and the result serves as both URL part and memory key, so different spellings
 * share one request. A loopback server counts what arrives, and the concurrency test swaps in its
 * own fetch function to count calls without a network. Parsing is also tested alone, on fixed
 * bodies.
 */
#include "core/registries/PyPI.hpp"

#include <atomic>

#include <gtest/gtest.h>
#include "LoopbackServer.hpp"
#include "core/process/HTTPError.hpp"
#include "core/util/StoppableThread.hpp"

using namespace brindlewick;
using brindlewick::testing::LoopbackServer;

namespace {

// A loopback index that knows a few projects and counts the requests per target as sent (before percent-decoding).
struct LoopbackIndex {
    LoopbackServer server;

    LoopbackIndex() {
        server.getWith(
            R"(/pypi/([^/]+)/json)", [](const LoopbackServer::Request& request, LoopbackServer::Reply& response) {
                // Cuts off "/pypi/" (6 characters) and "/json" (5): "/pypi/django/json" has 17,
                // which leaves the 6 of "django".
                std::string name = request.path.substr(6, request.path.size() - 6 - 5);
                if (name == "django" || name == "zope-interface" || name == "typing--extensions" || name == "été") {
                    response.setContent(R"({"info": {"name": ")" + name + R"(", "version": "5.0",
                         "summary": "", "home_page": "", "project_urls": {"Source": "https://src"}}})",
                                        "application/json");
                } else if (name == "broken") {
                    response.status = 503;
                } else {
                    // 404 is an answer, no such project, and becomes nullopt; the 503 above is a
                    // failure and must reach the caller as an exception.
                    response.status = 404;
                }
            });
    }
    std::string base() const { return server.base(); }
    std::map<std::string, int> requests() const {
        std::map<std::string, int> counts;
        for (const auto& target : server.targets()) ++counts[target];
        return counts;
    }
};

} // namespace

TEST(PyPITest, NormalisesAndValidatesNames) {
    // Each dot or underscore becomes one dash and runs are not merged, so a__b gives a--b. Spaces
    // and tabs around a name are trimmed, but a trailing newline makes it invalid.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"Django", "django"},
        {" \tdjango \t", "django"},
        {"zope.interface", "zope-interface"},
        {"typing_extensions", "typing-extensions"},
        {"a__b", "a--b"},
        {"Été", "été"},
        {"a/b", std::nullopt},
        {"a b", std::nullopt},
        {"pkg@1.0", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"a\n", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(PyPI::normalisedName(name), expected) << name;
}

TEST(PyPITest, LooksUpEachNameOncePerClient) {
    LoopbackIndex index;
    // The extra slash must not show up in the request paths compared at the end.
    PyPI pypi(index.base() + "/");

    auto project = pypi.project("Django");
    ASSERT_TRUE(project);
    // The server sends an empty summary and home page. Both count as absent, and the link then
    // comes from "Source" in project_urls.
    EXPECT_EQ(*project, (PyPI::Project{"django", "5.0", std::nullopt, "https://src"}));
    EXPECT_EQ(pypi.project(" django "), project);
    EXPECT_EQ(pypi.project("zope.interface")->name, "zope-interface");
    EXPECT_EQ(pypi.project("typing__extensions")->name, "typing--extensions");
    EXPECT_EQ(pypi.project("Été")->name, "été");
    EXPECT_EQ(pypi.project("unknown"), std::nullopt);
    // A project that was not found is remembered too, under its normalised name, so this call
    // sends nothing.
    EXPECT_EQ(pypi.project("Unknown"), std::nullopt);
    EXPECT_EQ(pypi.project("a/b"), std::nullopt);

    // The failure is remembered as well: both attempts throw the same error, yet the server sees a
    // single request.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            pypi.project("broken");
            ADD_FAILURE();
        } catch (const HTTPError& error) {
            EXPECT_EQ(error.host(), "127.0.0.1");
            EXPECT_EQ(error.reason(), "HTTP 503");
        }
    }
    // The whole map is compared, so a request for the invalid "a/b" would fail here as an extra
    // entry. Targets are counted as sent, which is why é appears as its two UTF-8 bytes, %C3%A9.
    EXPECT_EQ(index.requests(), (std::map<std::string, int>{{"/pypi/django/json", 1},
                                                            {"/pypi/zope-interface/json", 1},
                                                            {"/pypi/typing--extensions/json", 1},
                                                            {"/pypi/%C3%A9t%C3%A9/json", 1},
                                                            {"/pypi/unknown/json", 1},
                                                            {"/pypi/broken/json", 1}}));
}

TEST(PyPITest, ConcurrentCallersShareOneRequest) {
    std::atomic<int> fetches = 0;
    PyPI pypi("https://index.invalid", [&](const std::string& url) -> std::optional<std::string> {
        ++fetches;
        EXPECT_EQ(url, "https://index.invalid/pypi/requests/json");
        return R"({"info": {"name": "requests", "version": "2.32.0"}})";
    });
    // Sized before the threads start, so the vector never moves and each thread writes its own
    // slot without a lock.
    std::vector<std::optional<PyPI::Project>> results(8);
    {
        // The inner block ends the life of the threads before the results are read, as they write
        // into the vector by reference.
        std::vector<StoppableThread> callers;
        for (size_t i = 0; i < results.size(); ++i)
            callers.emplace_back([&, i] { results[i] = pypi.project(i % 2 ? "Requests" : "requests"); });
    }
    EXPECT_EQ(fetches, 1);
    for (const auto& result : results)
        EXPECT_EQ(result, (PyPI::Project{"requests", "2.32.0", std::nullopt, std::nullopt}));
}

TEST(PyPITest, ParsesProjectAnswers) {
    struct Case {
        const char* label;
        std::string body;
        std::optional<PyPI::Project> expected;
    };
    // A home page of "UNKNOWN" counts as none; "homepage" then wins over "Repository", and
    // project_url serves when project_urls is null. Without a name there is no project, and text
    // that is not JSON gives nullopt instead of throwing.
    const std::vector<Case> cases = {
        {"full", R"({"info": {"name": "A", "version": "1", "summary": "S", "home_page": "https://h"}})",
         PyPI::Project{"A", "1", "S", "https://h"}},
        {"homepage order",
         R"({"info": {"name": "A", "home_page": "UNKNOWN", "project_urls": {"homepage": "https://lower", "Repository": "https://r"}}})",
         PyPI::Project{"A", std::nullopt, std::nullopt, "https://lower"}},
        {"project_url last", R"({"info": {"name": "A", "project_urls": null, "project_url": "https://p"}})",
         PyPI::Project{"A", std::nullopt, std::nullopt, "https://p"}},
        {"no name", R"({"info": {"version": "1"}})", std::nullopt},
        {"no info", R"({"releases": {}})", std::nullopt},
        {"not JSON", "<html>", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PyPI::parse(c.body), c.expected) << c.label;
}
