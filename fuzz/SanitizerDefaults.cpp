// Linked into every program of the sanitizer build (fuzz/Sanitizers.cmake). A finding aborts the program, so
// a test that runs the binary sees a crash (exit 134) instead of an exit code the test may expect anyway.
extern "C" const char* __asan_default_options() { return "abort_on_error=1"; }
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1:print_stacktrace=1"; }
