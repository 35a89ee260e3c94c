#pragma once
// A stop token that triggers when either of two others does: a call's own stop and the stop of the whole
// run. Keep the object alive as long as its token is in use.
#include <functional>
#include <optional>
#include <stop_token>

namespace brindlewick {

class JoinedStop {
  public:
    JoinedStop(std::stop_token first, std::stop_token second) {
        first_.emplace(std::move(first), std::function<void()>([this] { source_.request_stop(); }));
        second_.emplace(std::move(second), std::function<void()>([this] { source_.request_stop(); }));
    }
    JoinedStop(const JoinedStop&) = delete;
    JoinedStop& operator=(const JoinedStop&) = delete;

    std::stop_token token() const { return source_.get_token(); }

  private:
    std::stop_source source_;
    std::optional<std::stop_callback<std::function<void()>>> first_;
    std::optional<std::stop_callback<std::function<void()>>> second_;
};

} // namespace brindlewick
