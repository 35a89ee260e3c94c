/*
 * Serves canned JSON to adapters under test and keeps what they asked for. The constructor returns
 * only once the server thread is running, so base() can be used at once; requests() may be called
 * while the server still answers.
 */
#pragma once
// A registry on the loopback interface for adapters' look-ups: fixed answers by path, every request
// recorded with its decoded query.
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace brindlewick::testing {

class LoopbackRegistry {
  public:
    struct Answer {
        int status = 200;
        std::string body;
    };
    struct Request {
        std::string path;
        std::multimap<std::string, std::string> query;
    };

    explicit LoopbackRegistry(std::map<std::string, Answer> answers) : answers_(std::move(answers)) {
        server_.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            {
                // The lock covers only the recording, which shares requests_ with the test's
                // thread.
                std::lock_guard lock(mutex_);
                Request seen{request.path, {}};
                for (const auto& [key, value] : request.params) seen.query.emplace(key, value);
                requests_.push_back(std::move(seen));
            }
            // Read without the lock, since answers_ is filled before the thread starts and not
            // changed afterwards.
            auto it = answers_.find(request.path);
            if (it == answers_.end()) {
                response.status = 404;
                return;
            }
            response.status = it->second.status;
            response.set_content(it->second.body, "application/json");
        });
        // The system picks a free port, so several registries can run side by side.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~LoopbackRegistry() {
        // Stopping ends listen_after_bind; without it the join would wait forever.
        server_.stop();
        thread_.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    std::map<std::string, Answer> answers_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

} // namespace brindlewick::testing
