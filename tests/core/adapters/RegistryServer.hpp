#pragma once
// A registry on a loopback port for the adapters' lookups: answers are set per path, every request path (with
// its query) is recorded, and unknown paths answer 404.
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace brindlewick::testing {

class RegistryServer {
  public:
    struct Answer {
        int status = 200;
        std::string body;
    };

    RegistryServer() {
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::string target = request.path;
            if (!request.params.empty()) {
                std::string query;
                for (const auto& [key, value] : request.params) query += (query.empty() ? "" : "&") + key + "=" + value;
                target += "?" + query;
            }
            std::lock_guard lock(mutex_);
            requests_.push_back(target);
            auto found = answers_.find(request.path);
            if (found == answers_.end()) {
                response.status = 404;
                return;
            }
            response.status = found->second.status;
            response.set_content(found->second.body, "application/json");
        });
        // One request per connection, so that stopping never waits for an idle kept-alive connection.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~RegistryServer() {
        server_.stop();
        thread_.join();
    }

    // The path as the server sees it, percent escapes decoded ("/@scope%2ftool/latest" is "/@scope/tool/latest").
    void answer(const std::string& path, std::string body, int status = 200) {
        std::lock_guard lock(mutex_);
        answers_[path] = {status, std::move(body)};
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requests_;
};

} // namespace brindlewick::testing
