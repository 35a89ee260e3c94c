#pragma once
// A stand-in on 127.0.0.1 for registries, galleries, GitHub and update feeds. It listens from construction on:
// - canned answers by path (without query), each with a status;
// - handlers for GET or POST of a path pattern (a full regular-expression match), tried before the answers;
// - everything else answers 404.
// Every request is recorded as it was sent: method, target (query and percent-escapes included), decoded path
// and query, body and headers.
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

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
    struct Request {
        std::string method;
        std::string target;
        std::string path;
        std::multimap<std::string, std::string> query;
        std::string body;
        httplib::Headers headers;

        std::string header(const std::string& name) const {
            auto found = headers.find(name); // httplib compares header names without regard to case
            return found == headers.end() ? std::string() : found->second;
        }
    };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackServer() {
        auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
            serve(request, response);
        };
        server_.Get(".*", dispatch);
        server_.Post(".*", dispatch);
        server_.set_keep_alive_max_count(1); // no idle connection holds the server when it stops
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Stopping before the loop runs would leave it running for good.
        while (!server_.is_running()) std::this_thread::yield();
    }
    explicit LoopbackServer(const std::map<std::string, Answer>& answers) : LoopbackServer() {
        for (const auto& [path, answer] : answers) this->answer(path, answer.body, answer.status);
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Answers GET and POST of `path` (without query) with a JSON `body` and `status`.
    void answer(const std::string& path, std::string body, int status = 200) {
        std::lock_guard lock(mutex_);
        answers_.insert_or_assign(path, Answer(status, std::move(body)));
    }
    void getWith(const std::string& pattern, Handler handler) { route("GET", pattern, std::move(handler)); }
    void postWith(const std::string& pattern, Handler handler) { route("POST", pattern, std::move(handler)); }

    // The address without a trailing "/".
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<std::string> targets() const {
        std::vector<std::string> result;
        for (const auto& request : requests()) result.push_back(request.target);
        return result;
    }

  private:
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
    };

    void route(std::string method, const std::string& pattern, Handler handler) {
        std::lock_guard lock(mutex_);
        routes_.push_back({std::move(method), std::regex(pattern), std::move(handler)});
    }

    void serve(const httplib::Request& request, httplib::Response& response) {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            Request seen{request.method, request.target, request.path, {}, request.body, request.headers};
            for (const auto& [key, value] : request.params) seen.query.emplace(key, value);
            requests_.push_back(std::move(seen));
            for (const auto& route : routes_) {
                if (route.method == request.method && std::regex_match(request.path, route.pattern)) {
                    handler = route.handler;
                    break;
                }
            }
            if (!handler) {
                auto found = answers_.find(request.path);
                if (found == answers_.end()) {
                    response.status = 404;
                    return;
                }
                response.status = found->second.status;
                response.set_content(found->second.body, "application/json");
                return;
            }
        }
        handler(request, response); // outside the lock: a handler may take its time or record for the test
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<Route> routes_;
    std::vector<Request> requests_;
};

} // namespace brindlewick::testing
