// The Visual Studio Marketplace and Open VSX clients against loopback stand-ins.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "core/registries/Marketplace.hpp"
#include "core/registries/OpenVSX.hpp"
#include "core/process/HTTPError.hpp"
#include "core/process/ProcessError.hpp"
#include "models/BrindlewickJSON.hpp"

namespace brindlewick {
namespace {

namespace fs = std::filesystem;

using nlohmann::json;
using testing::LoopbackServer;
using testing::TempDir;
using testing::TestContext;
using Latest = Marketplace::Latest;

const char* query = "/_apis/public/gallery/extensionquery";

// Wraps extension objects in the envelope that the query returns. The argument is pasted in as raw
// JSON, so several objects must already be separated by commas.
std::string marketplaceAnswer(const std::string& extensions) {
    return R"({"results":[{"extensions":[)" + extensions + "]}]}";
}

TEST(Marketplace, PicksTheNewestCompatibleStableAndPreRelease) {
    // For darwin-x64 the 9.x versions are traps, as they belong to other platforms. A version
    // without a targetPlatform fits every platform, as does "universal". Comparison must be
    // numeric: as text, 1.2.0 would beat 1.10.0.
    std::string answer = marketplaceAnswer(R"(
        {"publisher":{"publisherName":"Pub"},"extensionName":"Ext","versions":[
            {"version":"1.2.0"},
            {"version":"1.10.0","targetPlatform":"universal"},
            {"version":"9.0.0","targetPlatform":"darwin-arm64"},
            {"version":"9.1.0","targetPlatform":"linux-x64"},
            {"version":"9.2.0","targetPlatform":"web"},
            {"version":"1.11.0","targetPlatform":"darwin-x64","properties":[{"key":"Microsoft.VisualStudio.Code.PreRelease","value":"true"}]},
            {"version":"1.12.0","properties":[{"key":"Microsoft.VisualStudio.Code.PreRelease","value":"True"}]}]},
        {"publisher":{"publisherName":"none"},"extensionName":"versions"})");
    auto latest = Marketplace::parseLatest(answer, "darwin-x64");
    // The first value is the stable version, the second the pre-release. Only the exact text
    // "true" marks a pre-release, so 1.12.0 with "True" counts as stable and beats 1.10.0, leaving
    // 1.11.0 as the pre-release. Keys are lower case, and an extension without versions keeps an
    // entry with both values empty.
    EXPECT_EQ(latest, (std::map<std::string, Latest>{{"pub.ext", {"1.12.0", "1.11.0"}}, {"none.versions", {}}}));
    // Here 9.0.0 fits, and the only marked pre-release is for darwin-x64, so the second value is
    // empty.
    EXPECT_EQ(Marketplace::parseLatest(answer, "darwin-arm64").at("pub.ext"), (Latest{"9.0.0", std::nullopt}));
    // An answer that cannot be read is a failed look-up, never one that found nothing newer.
    EXPECT_THROW(Marketplace::parseLatest("<html>", "darwin-x64"), ProcessError);
    // One entry without a publisher makes the whole answer unreadable; it is not skipped.
    EXPECT_THROW(Marketplace::parseLatest(marketplaceAnswer(R"({"extensionName":"x"})"), "darwin-x64"), ProcessError);
    EXPECT_EQ(Marketplace::targetPlatform("arm64"), "darwin-arm64");
    EXPECT_EQ(Marketplace::targetPlatform("x86_64"), "darwin-x64");
}

TEST(Marketplace, AsksTheExtensionQueryAndReadsSearchHits) {
    TempDir dir;
    LoopbackServer server;
    std::vector<json> bodies;
    // Both kinds of request arrive at one address, so the handler tells them apart by their flags:
    // 513 is a search, anything else a look-up of newest versions. Each body is recorded before
    // the reply, so the indexes into bodies below follow the order of the calls.
    server.postWith(query, [&](const LoopbackServer::Request& request, LoopbackServer::Reply& response) {
        json body = BrindlewickJSON::parse(request.body);
        bodies.push_back(body);
        if (body.at("flags") == 513) {
            if (body["filters"][0]["criteria"][0]["value"] == "broken")
                return response.setContent("not json", "text/plain");
            return response.setContent(marketplaceAnswer(R"(
                {"publisher":{"publisherName":"ms-python"},"extensionName":"python","displayName":"Python",
                 "shortDescription":"Python support","versions":[{"version":"2024.2.0"},{"version":"2024.1.0"}]},
                {"publisher":{"publisherName":"x"},"extensionName":"bare"})"),
                                       "application/json");
        }
        response.setContent(marketplaceAnswer(R"({"publisher":{"publisherName":"Pub"},"extensionName":"Ext",
                                                    "versions":[{"version":"1.0.0"}]})"),
                            "application/json");
    });
    TestContext test(dir);
    test.context.endpoints["marketplace"] = server.base();

    // The result is keyed in lower case, while the request below still carries the id as it was
    // given.
    EXPECT_EQ(Marketplace::latest({"Pub.Ext"}, &test.context),
              (std::map<std::string, Latest>{{"pub.ext", {"1.0.0", {}}}}));
    json expected =
        BrindlewickJSON::parse(R"({"filters":[{"criteria":[{"filterType":7,"value":"Pub.Ext"}],"pageSize":1}],
                                    "flags":65553})");
    EXPECT_EQ(bodies.at(0), expected);
    EXPECT_EQ(server.requests().at(0).header("Accept"), "application/json;api-version=3.0-preview.1");
    // An empty list of ids still sends a request, with no criteria and a page size of 1 instead of
    // 0.
    Marketplace::latest({}, &test.context);
    EXPECT_EQ(bodies.at(1)["filters"][0]["criteria"], json::array());
    EXPECT_EQ(bodies.at(1)["filters"][0]["pageSize"], 1);

    auto hits = Marketplace::search("python lint", 7, &test.context);
    json searchBody = BrindlewickJSON::parse(R"({"filters":[{"criteria":[{"filterType":10,"value":"python lint"},
        {"filterType":8,"value":"Microsoft.VisualStudio.Code"},{"filterType":12,"value":"4096"}],
        "pageSize":7,"pageNumber":1}],"flags":513})");
    EXPECT_EQ(bodies.at(2), searchBody);
    // The version is the first one listed, 2024.2.0. A hit without a display name shows its id
    // instead, and missing versions or descriptions stay empty.
    std::vector<ExtensionHit> expectedHits{
        {"ms-python.python", "Python", "2024.2.0", "Python support",
         "https://marketplace.visualstudio.com/items?itemName=ms-python.python"},
        {"x.bare", "x.bare", std::nullopt, std::nullopt, "https://marketplace.visualstudio.com/items?itemName=x.bare"}};
    EXPECT_EQ(hits, expectedHits);
    // Caught by hand because the command named in the error is checked too, which EXPECT_THROW
    // cannot do.
    try {
        Marketplace::search("broken", 5, &test.context);
        ADD_FAILURE() << "no error";
    } catch (const ProcessError& error) {
        EXPECT_EQ(error.command(), "marketplace extensionquery");
    }

    test.context.endpoints["marketplace"] = "http://127.0.0.1:1";
    EXPECT_THROW(Marketplace::latest({"a.b"}, &test.context), HTTPError);
    EXPECT_THROW(Marketplace::search("x", 5, &test.context), HTTPError);
}

TEST(OpenVSX, SplitsIdsIntoNamespaceAndName) {
    using Pieces = std::optional<std::pair<std::string, std::string>>;
    // The split is at the first dot once a leading dot is dropped: "a.b.c" gives "a" and "b.c",
    // and ".a.b" gives "a" and "b". An id that leaves either piece empty, or has no dot, gives
    // nothing.
    const std::pair<const char*, Pieces> cases[] = {
        {"a.b.c", std::pair{"a", "b.c"}}, {".a.b", std::pair{"a", "b"}}, {"a.", std::nullopt}, {".b", std::nullopt},
        {"plain", std::nullopt},
    };
    for (const auto& [id, pieces] : cases) EXPECT_EQ(OpenVSX::splitID(id), pieces) << id;
}

TEST(OpenVSX, ReadsCurrentVersionsAndSearchHits) {
    TempDir dir;
    LoopbackServer server;
    server.answer("/api/pub/ext-name", R"({"namespace":"pub","name":"ext-name","version":"1.4.0"})");
    server.answer("/api/pub/pre", R"({"namespace":"pub","name":"pre","version":"2.1.0","preRelease":true})");
    // Lacks the namespace that the other answers have, which must be an error and not an absent
    // version.
    server.answer("/api/pub/odd", R"({"name":"odd","version":"1.0"})");
    server.getWith("/api/-/search", [](const LoopbackServer::Request& request, LoopbackServer::Reply& response) {
        // Valid JSON without an extensions list, so the search has to fail on the shape of the
        // answer, not on its syntax.
        if (request.param("query") == "broken") return response.setContent("{}", "application/json");
        response.setContent(R"({"extensions":[
            {"namespace":"redhat","name":"java","version":"1.30.0","displayName":"Java","description":"Java support"},
            {"namespace":"x","name":"bare"}]})",
                            "application/json");
    });
    TestContext test(dir);
    test.context.endpoints["openvsx"] = server.base();

    EXPECT_EQ(OpenVSX::latest("pub.ext-name", false, &test.context), "1.4.0");
    EXPECT_EQ(server.requests().back().target, "/api/pub/ext-name");
    EXPECT_EQ(OpenVSX::latest("pub.pre", true, &test.context), "2.1.0");
    // The same answer as above gives nothing when pre-releases are not wanted, as its only version
    // is one.
    EXPECT_EQ(OpenVSX::latest("pub.pre", false, &test.context), std::nullopt);
    EXPECT_THROW(OpenVSX::latest("pub.odd", false, &test.context), ProcessError);
    // The server has no answer for this id: an unknown extension is an empty result, not an error.
    EXPECT_EQ(OpenVSX::latest("pub.missing", false, &test.context), std::nullopt);
    // The unchanged count shows that an id that cannot be split is settled without a request.
    size_t asked = server.requests().size();
    EXPECT_EQ(OpenVSX::latest("nodot", false, &test.context), std::nullopt);
    EXPECT_EQ(server.requests().size(), asked);

    auto hits = OpenVSX::search("java debug", 10, &test.context);
    // The space must be sent as %20, and the limit of 10 as the size.
    EXPECT_EQ(server.requests().back().target, "/api/-/search?query=java%20debug&size=10");
    std::vector<ExtensionHit> expected{
        {"redhat.java", "Java", "1.30.0", "Java support", "https://open-vsx.org/extension/redhat/java"},
        {"x.bare", "x.bare", std::nullopt, std::nullopt, "https://open-vsx.org/extension/x/bare"}};
    EXPECT_EQ(hits, expected);
    try {
        OpenVSX::search("broken", 10, &test.context);
        ADD_FAILURE() << "no error";
    } catch (const ProcessError& error) {
        EXPECT_EQ(error.command(), "open-vsx search");
    }
}

} // namespace
} // namespace brindlewick
