#pragma once
// openpty and forkpty, which glibc declares in <pty.h> and macOS, as the BSDs, in <util.h>.
#if __has_include(<pty.h>)
#include <pty.h>
#else
#include <util.h>
#endif
