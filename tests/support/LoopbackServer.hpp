#pragma once
// A stand-in on 127.0.0.1 for registries, galleries, GitHub and update feeds. It listens from construction on:
// - canned answers by path (without query), each with a status;
// - handlers for GET or POST of a path pattern (a full regular-expression match), tried before the answers;
// - everything else answers 404.
// Every request is recorded as it was sent: method, target (query and percent-escapes included), decoded path
// and query, body and headers.
//
// cpp-httplib stays inside LoopbackServer.cpp: a handler is given the request as recorded and a reply of this
// class's own, so that no test file compiles the server's header.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brindlewick::testing {

class LoopbackServer {
  public:
    struct Answer {
        int status = 200;
        std::string body;

        // A bare body is a 200 answer.
        Answer(std::string body) : body(std::move(body)) {} // NOLINT(google-explicit-constructor)
        Answer(const char* body) : body(body) {}            // NOLINT(google-explicit-constructor)
        Answer(int status, std::string body) : status(status), body(std::move(body)) {}
    };
    // Header names compare without regard to case, as HTTP has them.
    struct HeaderNameLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    struct Request {
        std::string method;
        std::string target;
        std::string path;
        std::multimap<std::string, std::string> query;
        std::string body;
        std::multimap<std::string, std::string, HeaderNameLess> headers;
        // For a handler: the path's match of the handler's pattern, the whole path first, then each group.
        // Empty in requests().
        std::vector<std::string> matches;

        // The first value of a header, or of a query parameter; empty when there is none.
        std::string header(const std::string& name) const {
            auto found = headers.find(name);
            return found == headers.end() ? std::string() : found->second;
        }
        std::string param(const std::string& name) const {
            auto found = query.find(name);
            return found == query.end() ? std::string() : found->second;
        }
    };
    // Sends one piece of a streamed body; false once the client no longer takes it.
    using ChunkWriter = std::function<bool(const char* data, std::size_t size)>;
    // What a handler answers: a status (200 unless set), headers, and a body given whole or streamed.
    struct Reply {
        int status = 200;
        std::multimap<std::string, std::string> headers;
        std::string body;
        std::string contentType;
        // Called again and again with the writer of the next piece. Returning false breaks the answer off (the
        // client sees a cut-off transfer): there is no clean end, which the tests of endless streams want.
        std::function<bool(const ChunkWriter&)> chunks;

        void setContent(std::string content, std::string type) {
            body = std::move(content);
            contentType = std::move(type);
        }
        void setHeader(std::string name, std::string value) { headers.emplace(std::move(name), std::move(value)); }
        // A redirection (302) to `location`.
        void redirectTo(std::string location) {
            status = 302;
            setHeader("Location", std::move(location));
        }
        // A body of unknown length, sent in chunks as `next` writes them.
        void streamChunks(std::string type, std::function<bool(const ChunkWriter&)> next) {
            contentType = std::move(type);
            chunks = std::move(next);
        }
    };
    using Handler = std::function<void(const Request&, Reply&)>;

    LoopbackServer();
    explicit LoopbackServer(const std::map<std::string, Answer>& answers);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Answers GET and POST of `path` (without query) with a JSON `body` and `status`.
    void answer(const std::string& path, std::string body, int status = 200);
    void getWith(const std::string& pattern, Handler handler);
    void postWith(const std::string& pattern, Handler handler);

    // The address without a trailing "/".
    std::string base() const;

    std::vector<Request> requests() const;
    std::vector<std::string> targets() const;
    // Each request's decoded path and query, the query's keys in order: "/find?q=a b&size=5".
    std::vector<std::string> decodedTargets() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace brindlewick::testing
