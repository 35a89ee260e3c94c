// What the code uses of the parts of the macOS SDK that the check's headers lack (scripts/check-macos): the
// CoreFoundation framework and <util.h>. The check finds this file under both names. Each declaration is
// Apple's documented one; a use that does not match it fails the check as it would fail on a Mac. Add a
// declaration here, copied from Apple's documentation, when the code starts using another.
#pragma once

#include <sys/ttycom.h>
#include <sys/types.h>
#include <termios.h>

#ifdef __cplusplus
extern "C" {
#endif

// <CoreFoundation/CFBase.h>
typedef unsigned char Boolean;
typedef unsigned int UInt32;
typedef signed long CFIndex;
typedef unsigned long CFTypeID;
typedef const void* CFTypeRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFArray* CFArrayRef;
CFTypeID CFGetTypeID(CFTypeRef cf);
void CFRelease(CFTypeRef cf);

// <CoreFoundation/CFArray.h>
CFIndex CFArrayGetCount(CFArrayRef theArray);
const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);

// <CoreFoundation/CFString.h>
typedef UInt32 CFStringEncoding;
enum { kCFStringEncodingUTF8 = 0x08000100 };
CFTypeID CFStringGetTypeID(void);
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);

// <CoreFoundation/CFLocale.h>
CFArrayRef CFLocaleCopyPreferredLanguages(void);

// <util.h>
int openpty(int* amaster, int* aslave, char* name, struct termios* termp, struct winsize* winp);
pid_t forkpty(int* amaster, char* name, struct termios* termp, struct winsize* winp);
int login_tty(int fd);

#ifdef __cplusplus
}
#endif
