/*
 * Runs an HTTP server on its own thread and answers from routes and canned answers that a test may
 * change meanwhile. Requests pass through one dispatch function into State::serve, which records
 * the request, looks for a route, then for an answer, and turns the result into the library's
 * response. The test thread and the server's threads share State, whose mutex guards the answers,
 * routes and recorded requests.
 */
#include "LoopbackServer.hpp"

#include <mutex>
#include <regex>
#include <thread>

#include <httplib.h>

#include "models/util/Text.hpp"

namespace brindlewick::testing {

struct LoopbackServer::State {
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
    };

    httplib::Server server;
    int port = 0;
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::string, Answer> answers;
    std::vector<Route> routes;
    std::vector<Request> requests;

    void route(std::string method, const std::string& pattern, Handler handler) {
        std::lock_guard lock(mutex);
        routes.push_back({std::move(method), std::regex(pattern), std::move(handler)});
    }

    void serve(const httplib::Request& request, httplib::Response& response) {
        Handler handler;
        Request seen{request.method, request.target, request.path, {}, request.body, {}, {}};
        for (const auto& [key, value] : request.params) seen.query.emplace(key, value);
        for (const auto& [name, value] : request.headers) seen.headers.emplace(name, value);
        {
            std::lock_guard lock(mutex);
            // Recorded before any lookup, so a request that ends in 404 is kept too, and before
            // matches is filled, so the record has none.
            requests.push_back(seen);
            for (const auto& candidate : routes) {
                std::smatch groups;
                // The first registered route that fits wins. For the pattern /a/(.*) the path /a/b
                // gives the matches /a/b and b.
                if (candidate.method == request.method && std::regex_match(request.path, groups, candidate.pattern)) {
                    // Copied, because the handler runs after the lock is released and routes may
                    // grow by then.
                    handler = candidate.handler;
                    for (const auto& group : groups) seen.matches.push_back(group.str());
                    break;
                }
            }
            if (!handler) {
                auto found = answers.find(request.path);
                if (found == answers.end()) {
                    response.status = 404;
                    return;
                }
                response.status = found->second.status;
                response.set_content(found->second.body, "application/json");
                return;
            }
        }
        // Outside the lock: a handler may take its time or record for the test.
        Reply reply;
        handler(seen, reply);
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) response.set_header(name, value);
        if (reply.chunks) {
            response.set_chunked_content_provider(
                reply.contentType, [next = std::move(reply.chunks)](std::size_t, httplib::DataSink& sink) {
                    return next([&sink](const char* data, std::size_t size) { return sink.write(data, size); });
                });
        } else if (!reply.contentType.empty() || !reply.body.empty()) {
            response.set_content(reply.body, reply.contentType);
        }
    }
};

// Names that differ only in case are equivalent here, so looking up content-type finds
// Content-Type.
bool LoopbackServer::HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
    return text::compareCaseInsensitive(a, b) < 0;
}

LoopbackServer::LoopbackServer() : state_(std::make_unique<State>()) {
    auto& state = *state_;
    auto dispatch = [&state](const httplib::Request& request, httplib::Response& response) {
        state.serve(request, response);
    };
    state.server.Get(".*", dispatch);
    state.server.Post(".*", dispatch);
    state.server.set_keep_alive_max_count(1); // no idle connection holds the server when it stops
    // Binding comes before the thread starts, so the port is known and fixed once the constructor
    // returns.
    state.port = state.server.bind_to_any_port("127.0.0.1");
    state.thread = std::thread([&state] { state.server.listen_after_bind(); });
    // Stopping before the loop runs would leave it running for good.
    while (!state.server.is_running()) std::this_thread::yield();
}

// The server already listens when the answers go in. The delegated constructor has finished by
// then, so the destructor still stops the thread if adding one throws.
LoopbackServer::LoopbackServer(const std::map<std::string, Answer>& answers) : LoopbackServer() {
    for (const auto& [path, answer] : answers) this->answer(path, answer.body, answer.status);
}

// stop makes the listening call return, and join waits for that before State, which the thread
// refers to, is destroyed.
LoopbackServer::~LoopbackServer() {
    state_->server.stop();
    state_->thread.join();
}

void LoopbackServer::answer(const std::string& path, std::string body, int status) {
    std::lock_guard lock(state_->mutex);
    // A later answer for the same path replaces the earlier one. Answer has no default
    // constructor, so operator[] would not compile here.
    state_->answers.insert_or_assign(path, Answer(status, std::move(body)));
}

void LoopbackServer::getWith(const std::string& pattern, Handler handler) {
    state_->route("GET", pattern, std::move(handler));
}

void LoopbackServer::postWith(const std::string& pattern, Handler handler) {
    state_->route("POST", pattern, std::move(handler));
}

std::string LoopbackServer::base() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

// Returns a copy taken under the lock, so the caller can walk it while further requests arrive.
std::vector<LoopbackServer::Request> LoopbackServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::vector<std::string> LoopbackServer::targets() const {
    std::vector<std::string> result;
    for (const auto& request : requests()) result.push_back(request.target);
    return result;
}

std::vector<std::string> LoopbackServer::decodedTargets() const {
    std::vector<std::string> result;
    for (const auto& request : requests()) {
        std::string target = request.path;
        char separator = '?';
        // The multimap sorts by key, so the order sent is lost: size=5 followed by q=a%20b comes
        // out as ?q=a b&size=5.
        for (const auto& [key, value] : request.query) {
            target += separator + key + "=" + value;
            separator = '&';
        }
        result.push_back(std::move(target));
    }
    return result;
}

} // namespace brindlewick::testing
