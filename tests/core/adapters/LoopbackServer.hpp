#pragma once
// A cpp-httplib server on 127.0.0.1 that stands in for registries and galleries: canned answers by path,
// every request recorded (method, target with its query, body) for the test to inspect.
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace brindlewick::testing {

class LoopbackServer {
  public:
    struct Request {
        std::string method;
        std::string target;
        std::string body;
        std::string accept;
    };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackServer() {
        server_.set_keep_alive_max_count(1);
        server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            std::lock_guard lock(mutex_);
            requests_.push_back({request.method, request.target, request.body, request.get_header_value("Accept")});
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    ~LoopbackServer() { stop(); }

    // Answers GETs of `path` with a JSON body.
    void get(const std::string& path, std::string body) {
        server_.Get(path, [body](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/json");
        });
    }
    void getWith(const std::string& path, Handler handler) { server_.Get(path, std::move(handler)); }
    void postWith(const std::string& path, Handler handler) { server_.Post(path, std::move(handler)); }

    // Starts listening; the base address without a trailing "/".
    std::string start() {
        int port = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        return "http://127.0.0.1:" + std::to_string(port);
    }
    void stop() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

} // namespace brindlewick::testing
