#pragma once
// A registry stand-in on 127.0.0.1: answers GET requests by path with canned documents and remembers every
// request target as it was sent (query and percent-escapes included). Unknown paths answer 404.
#include <map>
#include <mutex>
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
    };

    LoopbackServer() {
        server_.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            targets_.push_back(request.target);
            auto found = answers_.find(request.path);
            if (found == answers_.end()) {
                response.status = 404;
                return;
            }
            response.status = found->second.status;
            response.set_content(found->second.body, "application/json");
        });
        server_.set_keep_alive_max_count(1); // no idle connection holds the server when it stops
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Answers GET `path` (without query) with `body` and `status`.
    void answer(const std::string& path, std::string body, int status = 200) {
        std::lock_guard lock(mutex_);
        answers_[path] = {status, std::move(body)};
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> targets() {
        std::lock_guard lock(mutex_);
        return targets_;
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> targets_;
};

} // namespace brindlewick::testing
