#pragma once
// The text form of a log tail, shared by `services log` and `autostart log`: per file a "⏺ <path>" line,
// then
// "(does not exist yet)", "(empty)" or its lines as read.
#include "models/BrewService.hpp"

namespace brindlewick {

struct Context;

void printServiceLogFiles(const Context& context, const ServiceLog& log);

} // namespace brindlewick
