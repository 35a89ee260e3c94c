#include "core/process/ManagerContext.hpp"

#include "core/process/CommandArguments.hpp"
#include "core/process/ProcessRunner.hpp"

namespace brindlewick {

ProcessResult ManagerContext::run(const CommandArguments& arguments, const std::set<std::int32_t>& allowedExitCodes,
                                  const std::map<std::string, std::string>& environment) const {
    return runner->run(executable, arguments, ProcessRunner::Duration(options.timeout), allowedExitCodes, environment,
                       stop);
}

} // namespace brindlewick
