// Linked into every program of the sanitizer builds (fuzz/Sanitizers.cmake). A finding aborts the program, so
// a test that runs the binary sees a crash (exit 134) instead of an exit code the test may expect anyway.
extern "C" const char* __asan_default_options() { return "abort_on_error=1"; }
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1:print_stacktrace=1"; }

// ThreadSanitizer (BRINDLEWICK_THREAD_SANITIZER) on libc++: std::call_once's fast path is an acquire load
// inline in our code, while the store that releases it is made inside libc++'s compiled __call_once, which
// ThreadSanitizer does not see. Every read of what a call_once initialiser wrote (Regex.cpp's compiled
// patterns) is then reported as a race with the initialiser's writes; a 30-line correct program gives the
// same report on libc++ and none on libstdc++. Only races with a write inside an initialiser run by libc++'s
// call_once are suppressed: every other report shows, a race between two threads' own writes after the
// call_once too. The initialiser's frame is the one of std::__1::__call_once_proxy<…>, the function libc++'s
// compiled __call_once calls through a pointer and so never inlined; the functor it calls
// (__call_once_param) is inlined into it at -O2 and is named only "operator()" in the reports. Frames are
// matched by name, so the reports need the symbolizer (llvm-symbolizer on the PATH or in
// TSAN_OPTIONS=external_symbolizer_path=…).
//
// The same holds for an exception handed from one thread to another (a std::exception_ptr in a future or a
// task group's first failure): the thread that drops the last reference destroys the exception inside
// libc++abi's compiled __cxa_decrement_exception_refcount, after an atomic decrement of the count the other
// threads decremented when they were done with it (their what() calls included), which ThreadSanitizer does
// not see either. Only races with the destruction of an exception by its last owner, a frame of
// __cxa_decrement_exception_refcount, are suppressed.
extern "C" const char* __tsan_default_suppressions() {
    return "race:std::__1::__call_once_proxy\n"
           "race:__cxa_decrement_exception_refcount\n";
}
