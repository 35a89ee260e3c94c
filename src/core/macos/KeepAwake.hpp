#pragma once
// Keeps the machine from idle-sleeping for the object's lifetime. On macOS it runs the system's
// `caffeinate -i -w <our pid>` (so the assertion also ends if this process dies) and ends it on destruction;
// elsewhere it does nothing. Failing to keep the machine awake never fails the work it guards.
#include <memory>
#include <string>

namespace brindlewick {

struct Context;
class ChildProcess;

class KeepAwake {
  public:
    KeepAwake(const Context& context, const std::string& reason);
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    // Whether an activity is being held (always false where the facility does not exist).
    bool active() const { return caffeinate_ != nullptr; }

  private:
    std::unique_ptr<ChildProcess> caffeinate_;
};

} // namespace brindlewick
