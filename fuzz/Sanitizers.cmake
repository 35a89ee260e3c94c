# The sanitizer and fuzzing build (scripts/check-sanitizers, `make sanitize`), in a build folder of its own;
# Clang only. Included by the top-level CMakeLists.txt before any target is made, so that every file of the
# tool, the tests and the fuzz targets is compiled alike.
#
# BRINDLEWICK_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer; any finding ends the program with
#   SIGABRT (SanitizerDefaults.cpp), also in the binary the tests run.
# BRINDLEWICK_FUZZ: the libFuzzer targets of fuzz/ (fuzz_*.cpp), and every file compiled with the coverage
#   libFuzzer steers by.
# BRINDLEWICK_THREAD_SANITIZER: ThreadSanitizer instead (it cannot be combined with AddressSanitizer), for a
#   run of the program or the tests that look for races between threads; on libc++ with the one suppression
#   SanitizerDefaults.cpp explains.
option(BRINDLEWICK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (Clang)" OFF)
option(BRINDLEWICK_THREAD_SANITIZER "Build with ThreadSanitizer (Clang)" OFF)
option(BRINDLEWICK_FUZZ "Build the libFuzzer targets of fuzz/ (Clang)" OFF)

if(BRINDLEWICK_SANITIZE OR BRINDLEWICK_FUZZ OR BRINDLEWICK_THREAD_SANITIZER)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "BRINDLEWICK_SANITIZE, BRINDLEWICK_FUZZ and BRINDLEWICK_THREAD_SANITIZER need Clang; this is "
      "${CMAKE_CXX_COMPILER_ID}")
  endif()
endif()
if(BRINDLEWICK_THREAD_SANITIZER AND (BRINDLEWICK_SANITIZE OR BRINDLEWICK_FUZZ))
  message(FATAL_ERROR "BRINDLEWICK_THREAD_SANITIZER goes in a build folder of its own, without BRINDLEWICK_SANITIZE "
    "and BRINDLEWICK_FUZZ")
endif()
if(BRINDLEWICK_THREAD_SANITIZER)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(BRINDLEWICK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(BRINDLEWICK_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Once every target exists, the sanitizers' defaults go into each program the tests run. (The top-level file
# adds fuzz/ itself: no folder may be added from here.)
function(brindlewick_sanitizer_programs)
  foreach(program brindlewick brindlewick_engine_driver test_core test_models_cli)
    if(TARGET ${program})
      target_sources(${program} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/SanitizerDefaults.cpp)
    endif()
  endforeach()
  set_source_files_properties(${PROJECT_SOURCE_DIR}/fuzz/SanitizerDefaults.cpp DIRECTORY ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/tests PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
if(BRINDLEWICK_SANITIZE OR BRINDLEWICK_THREAD_SANITIZER)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL brindlewick_sanitizer_programs)
endif()
