/*
 * Checks the HTTP client against small servers on the loopback address and against addresses it
 * has to refuse. One server gives fixed answers or echoes what the request carried, another
 * accepts connections and stays silent, and two streaming routes send without end. A failed
 * request is turned into its English message by httpFailure, so that most tests can compare plain
 * strings. The servers live inside the test and have to outlast the request made to them.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <fmt/format.h>
#include "LoopbackServer.hpp"
#include "core/process/HTTPClient.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/L10n.hpp"

using namespace brindlewick;
using brindlewick::testing::LoopbackServer;

namespace {

// A loopback server answering fixed statuses and echoing what it received.
struct StatusServer {
    LoopbackServer server;

    StatusServer() {
        server.answer("/ok", R"({"name":"wget"})");
        server.answer("/empty", "", 204);
        server.answer("/missing", R"({"error":"not found"})", 404);
        server.answer("/gone", "gone", 410);
        server.answer("/busy", "busy", 503);
        // Joins method, User-Agent, Accept, Content-Type, Authorization and body with "|". A
        // header that was not sent leaves its field empty: a GET without the last three ends in
        // "application/json|||".
        auto echo = [](const LoopbackServer::Request& request, LoopbackServer::Reply& response) {
            std::string text = request.method + "|" + request.header("User-Agent") + "|" + request.header("Accept") +
                               "|" + request.header("Content-Type") + "|" + request.header("Authorization") + "|" +
                               request.body;
            response.setContent(text, "text/plain");
        };
        server.getWith("/echo", echo);
        server.postWith("/echo", echo);
    }
    std::string url(const std::string& path) const { return server.base() + path; }
};

// A socket that accepts connections (through the backlog) and never answers.
class SilentServer {
  public:
    // The port stays 0 in the zeroed address, so the system picks a free one, and getsockname
    // reads it back after bind. The system completes connections for a listening socket by itself,
    // so a client gets connected although accept is never called.
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        // Has to hold the size of the buffer before the call; getsockname overwrites it with the
        // length it used.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        // The port is stored in network byte order and has to be converted before it goes into an
        // address.
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/never"; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// Catches HTTPError only; any other exception goes on to the test framework. If nothing is thrown,
// the result is "no error", which matches none of the expected messages.
std::string httpFailure(const std::function<void()>& body) {
    try {
        body();
    } catch (const HTTPError& error) {
        return error.english();
    }
    return "no error";
}

} // namespace

// A success gives the body, 404 gives nullopt for "not there", and the other error statuses
// tested, 410 and 503, throw with the status in the message.
TEST(HTTPClientTest, StatusesBecomeBodyNothingOrError) {
    StatusServer server;
    EXPECT_EQ(HTTPClient::get(server.url("/ok"), 5), R"({"name":"wget"})");
    // An empty answer is an empty string, which a caller can tell from the nullopt of a 404.
    EXPECT_EQ(HTTPClient::get(server.url("/empty"), 5), "");
    EXPECT_EQ(HTTPClient::get(server.url("/missing"), 5), std::nullopt);
    EXPECT_EQ(httpFailure([&] { HTTPClient::get(server.url("/gone"), 5); }),
              "127.0.0.1 could not be reached: HTTP 410");
    EXPECT_EQ(httpFailure([&] { HTTPClient::get(server.url("/busy"), 5); }),
              "127.0.0.1 could not be reached: HTTP 503");
    // what() follows the chosen language, whereas english(), used by httpFailure, does not depend
    // on it. The override is taken back at the end, so that it does not reach other tests.
    L10n::setOverride(AppLanguage::de);
    try {
        HTTPClient::get(server.url("/busy"), 5);
        ADD_FAILURE();
    } catch (const HTTPError& error) {
        EXPECT_STREQ(error.what(), "127.0.0.1 ist nicht erreichbar: HTTP 503");
    }
    L10n::setOverride(std::nullopt);
}

TEST(HTTPClientTest, SendsFixedHeadersThatTheCallerMayReplace) {
    StatusServer server;
    const std::string agent = fmt::format("Brindlewick/{} (+{})", BrindlewickInfo::version, BrindlewickInfo::website);
    EXPECT_EQ(HTTPClient::get(server.url("/echo"), 5), "GET|" + agent + "|application/json|||");
    // The lower-case "accept" has to replace the client's own Accept, because header names are
    // compared without regard to case. Headers the client does not set, such as Authorization, are
    // added.
    EXPECT_EQ(HTTPClient::get(server.url("/echo"), 5, {{"accept", "text/plain"}, {"Authorization", "Bearer t"}}),
              "GET|" + agent + "|text/plain||Bearer t|");
    // A POST also gets a JSON Content-Type, though the caller gave none.
    EXPECT_EQ(HTTPClient::post(server.url("/echo"), R"({"q":1})", 5, {{"User-Agent", "other"}}),
              R"(POST|other|application/json|application/json||{"q":1})");
}

TEST(HTTPClientTest, ANeverAnsweringServerTimesOut) {
    SilentServer server;
    std::string message = httpFailure([&] { HTTPClient::get(server.url(), 1); });
    // Only the start is compared, as the reason after it is not fixed here; the next check makes
    // sure that there is one.
    EXPECT_TRUE(message.rfind("127.0.0.1 could not be reached: ", 0) == 0) << message;
    EXPECT_GT(message.size(), std::string("127.0.0.1 could not be reached: ").size());
}

TEST(HTTPClientTest, ATrickleOrAnEndlessAnswerEndsTheRequest) {
    LoopbackServer server;
    // A byte now and then: the request still ends, by the idle limit or by the whole request's deadline.
    server.getWith("/trickle", [](const LoopbackServer::Request&, LoopbackServer::Reply& response) {
        response.streamChunks("text/plain", [](const LoopbackServer::ChunkWriter& write) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return write("x", 1);
        });
    });
    // Sends without end, as fast as it can.
    server.getWith("/endless", [](const LoopbackServer::Request&, LoopbackServer::Reply& response) {
        response.streamChunks("text/plain", [](const LoopbackServer::ChunkWriter& write) {
            // One block of 1,048,576 bytes, built once and sent again and again, so some 64 blocks
            // reach the limit for an answer.
            static const std::string block(1 << 20, 'x');
            return write(block.data(), block.size());
        });
    });
    // A byte arrives every 100 ms, so the connection is never quite idle, yet the request has to
    // fail within its limit of 0.6 seconds.
    std::string trickle = httpFailure([&] { HTTPClient::get(server.base() + "/trickle", 0.6); });
    EXPECT_TRUE(trickle.rfind("127.0.0.1 could not be reached: ", 0) == 0) << trickle;
    // The 10 seconds leave time for the size limit to be reached first; if the time ran out
    // before, the message would be another one.
    EXPECT_EQ(httpFailure([&] { HTTPClient::get(server.base() + "/endless", 10); }),
              "127.0.0.1 could not be reached: the answer is larger than 64 MB");
}

// Plain HTTP is accepted for the loopback address, which the other tests rely on. The ftp case
// shows that a loopback host alone is not enough; the scheme counts too.
TEST(HTTPClientTest, OnlyHTTPSOrLoopbackHTTPIsSpoken) {
    struct Case {
        const char* url;
        const char* message;
    };
    // The message names the host alone, but a file address has none, so there the whole address is
    // named.
    const std::vector<Case> cases{
        {"http://registry.example/x", "registry.example could not be reached: only HTTPS addresses are allowed"},
        {"file:///etc/hosts", "file:///etc/hosts could not be reached: only HTTPS addresses are allowed"},
        {"ftp://127.0.0.1/x", "127.0.0.1 could not be reached: only HTTPS addresses are allowed"},
        // Read as WebAddress reads it: a scheme libcurl cannot fetch still has its host named.
        {"git+https://registry.example/x", "registry.example could not be reached: only HTTPS addresses are allowed"},
    };
    for (const auto& c : cases) EXPECT_EQ(httpFailure([&] { HTTPClient::get(c.url, 1); }), c.message);
}

TEST(HTTPClientTest, TheRefusalIsGermanInTheGermanMessage) {
    try {
        HTTPClient::get("http://registry.example/x", 1);
        FAIL() << "no error";
    } catch (const HTTPError& error) {
        // The reason is translated along with the sentence, while reason() gives the English text.
        // No language override is needed, since both texts are read directly.
        EXPECT_EQ(error.german(), "registry.example ist nicht erreichbar: nur HTTPS-Adressen sind erlaubt");
        EXPECT_EQ(error.reason(), "only HTTPS addresses are allowed");
    }
}

TEST(HTTPClientTest, ACancelledRequestFails) {
    SilentServer server;
    StopSource source;
    // Requested before the request starts, so this covers a token that is already stopped, not a
    // stop during the wait. The silent server makes sure that the request cannot succeed by a
    // quick answer.
    source.requestStop();
    std::string message = httpFailure([&] { HTTPClient::get(server.url(), 5, {}, source.token()); });
    EXPECT_TRUE(message.rfind("127.0.0.1 could not be reached: ", 0) == 0) << message;
}
