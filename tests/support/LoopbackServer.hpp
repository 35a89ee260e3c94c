#pragma once
// A stand-in on 127.0.0.1 for registries, galleries, GitHub and update feeds. It listens from construction on:
// - canned answers by path (without query), each with a status;
// - handlers for GET or POST of a path pattern (a full regular-expression match), tried before the answers;
// - everything else answers 404.
// Every request is recorded as it was sent: method, target (query and percent-escapes included), decoded path
// and query, body and headers.
//
// cpp-httplib stays inside LoopbackServer.cpp; a test that writes its own handler includes <httplib.h> for
// the request and response it is given.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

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

        std::string header(const std::string& name) const {
            auto found = headers.find(name);
            return found == headers.end() ? std::string() : found->second;
        }
    };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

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
