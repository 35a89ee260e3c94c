#pragma once
// Whether this is macOS: the wrappers of the Mac's own programs (core/macos) ask it at run time, so that the
// choice between a Mac and any other system stays here with the system calls.
namespace brindlewick::platform {

// True on macOS; false on every other system, where the Mac's programs (codesign, mdls, caffeinate …) do not
// exist.
bool isMacOS();

} // namespace brindlewick::platform
