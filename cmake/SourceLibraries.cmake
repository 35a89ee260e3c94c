# The C and C++ libraries the program carries inside itself, so that the installed binary keeps starting
# when Homebrew upgrades them: Homebrew removes a formula's old version, and with it the versioned shared
# library a program was linked with. Each is compiled here as a static library from the sources
# scripts/install-deps puts into third_party/ (the system's own source packages: Debian's, or the Homebrew
# formula's archive), or taken from an installed package where those sources are missing.
#
# Sets what to link: BRINDLEWICK_FMT, BRINDLEWICK_SIMDJSON, BRINDLEWICK_PLIST, BRINDLEWICK_YAML, and for the
# tests and benchmarks BRINDLEWICK_HTTPLIB; in the sanitizer and fuzzing build also BRINDLEWICK_EXPAT.
set(BRINDLEWICK_THIRD_PARTY ${PROJECT_SOURCE_DIR}/third_party)
# Their own code, not ours: optimised like the program, line tables for backtraces, their warnings not ours.
set(BRINDLEWICK_THIRD_PARTY_OPTIONS -w $<$<CONFIG:RelWithDebInfo>:-g1>)

# fmt: its implementation (src/format.cc) compiled once, its headers from the same sources. Without them,
# fmt from its headers alone; that compiles its formatting engine into every file that formats, which made
# a file take 20 to 45 % longer (three files measured, while the precompiled header still held fmt).
set(fmt_source ${BRINDLEWICK_THIRD_PARTY}/fmt)
if(EXISTS ${fmt_source}/src/format.cc)
  add_library(brindlewick_fmt STATIC ${fmt_source}/src/format.cc)
  target_include_directories(brindlewick_fmt SYSTEM PUBLIC ${fmt_source}/include)
  target_compile_options(brindlewick_fmt PRIVATE ${BRINDLEWICK_THIRD_PARTY_OPTIONS})
  set(BRINDLEWICK_FMT brindlewick_fmt)
else()
  message(WARNING "No fmt sources in ${BRINDLEWICK_THIRD_PARTY} (scripts/install-deps fetches them): "
    "fmt is compiled from its headers into every file")
  find_package(fmt REQUIRED)
  set(BRINDLEWICK_FMT fmt::fmt-header-only)
endif()

# simdjson: its amalgamated source, one file.
set(simdjson_source ${BRINDLEWICK_THIRD_PARTY}/simdjson/singleheader)
if(EXISTS ${simdjson_source}/simdjson.cpp)
  add_library(brindlewick_simdjson STATIC ${simdjson_source}/simdjson.cpp)
  target_include_directories(brindlewick_simdjson SYSTEM PUBLIC ${simdjson_source})
  target_compile_options(brindlewick_simdjson PRIVATE ${BRINDLEWICK_THIRD_PARTY_OPTIONS})
  set(BRINDLEWICK_SIMDJSON brindlewick_simdjson)
else()
  message(WARNING "No simdjson sources in ${BRINDLEWICK_THIRD_PARTY} (scripts/install-deps fetches them): "
    "linking the installed simdjson")
  include(${CMAKE_CURRENT_LIST_DIR}/SimdjsonPackage.cmake)
  brindlewick_find_simdjson_package()
  set(BRINDLEWICK_SIMDJSON simdjson::simdjson)
endif()

# libplist: its C sources and the small node library they use (libcnary's cnary.c is a test program).
set(plist_source ${BRINDLEWICK_THIRD_PARTY}/libplist)
if(EXISTS ${plist_source}/src/plist.c)
  enable_language(C)
  file(GLOB plist_sources ${plist_source}/src/*.c ${plist_source}/libcnary/*.c)
  list(FILTER plist_sources EXCLUDE REGEX "/cnary\\.c$")
  # A release archive names its version in .tarball-version, a source package in configure.ac.
  if(EXISTS ${plist_source}/.tarball-version)
    file(STRINGS ${plist_source}/.tarball-version plist_version LIMIT_COUNT 1)
  else()
    file(STRINGS ${plist_source}/configure.ac plist_version REGEX "^AC_INIT\\(" LIMIT_COUNT 1)
    string(REGEX REPLACE "^AC_INIT\\(\\[libplist\\], *\\[([^]]*)\\].*" "\\1" plist_version "${plist_version}")
  endif()
  add_library(brindlewick_plist STATIC ${plist_sources})
  target_include_directories(brindlewick_plist SYSTEM PUBLIC ${plist_source}/include)
  target_include_directories(brindlewick_plist PRIVATE ${plist_source} ${plist_source}/src
    ${plist_source}/libcnary/include)
  # What its configure script would find: glibc and macOS, the systems the tool builds on, have all of it.
  target_compile_definitions(brindlewick_plist PUBLIC LIBPLIST_STATIC PRIVATE _GNU_SOURCE
    PACKAGE_VERSION="${plist_version}" HAVE_ASPRINTF HAVE_STRCASECMP HAVE_STRDUP HAVE_STRERROR HAVE_STRNDUP
    HAVE_STPCPY HAVE_VASPRINTF HAVE_GMTIME_R HAVE_LOCALTIME_R HAVE_TIMEGM HAVE_STRPTIME HAVE_MEMMEM
    HAVE_TM_TM_GMTOFF HAVE_TM_TM_ZONE)
  target_compile_options(brindlewick_plist PRIVATE ${BRINDLEWICK_THIRD_PARTY_OPTIONS})
  target_link_libraries(brindlewick_plist PRIVATE Threads::Threads m)
  set(BRINDLEWICK_PLIST brindlewick_plist)
else()
  message(WARNING "No libplist sources in ${BRINDLEWICK_THIRD_PARTY} (scripts/install-deps fetches them): "
    "linking the installed libplist")
  pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
  set(BRINDLEWICK_PLIST PkgConfig::PLIST)
endif()

# yaml-cpp: the system's static archive where it has one (Debian's package), else its sources (Homebrew
# ships only a shared library), else the shared library. BRINDLEWICK_CXX_LIBRARIES_FROM_SOURCE takes the
# sources even where an archive exists, for a standard library other than the one the archive was built with.
# The sanitizer and fuzzing build takes the sources too: compiled with the sanitizers and the coverage
# libFuzzer steers by, a fault in yaml-cpp is found there and its fuzz target explores yaml-cpp's own branches.
set(yaml_source ${BRINDLEWICK_THIRD_PARTY}/yaml-cpp)
find_library(yaml_archive NAMES libyaml-cpp.a NO_CACHE)
set(yaml_from_source OFF)
if(BRINDLEWICK_CXX_LIBRARIES_FROM_SOURCE OR BRINDLEWICK_SANITIZE OR BRINDLEWICK_FUZZ OR NOT yaml_archive)
  set(yaml_from_source ON)
endif()
if(EXISTS ${yaml_source}/src/parse.cpp AND yaml_from_source)
  file(GLOB_RECURSE yaml_sources ${yaml_source}/src/*.cpp)
  add_library(brindlewick_yaml STATIC ${yaml_sources})
  target_include_directories(brindlewick_yaml SYSTEM PUBLIC ${yaml_source}/include)
  target_include_directories(brindlewick_yaml PRIVATE ${yaml_source}/src)
  target_compile_definitions(brindlewick_yaml PUBLIC YAML_CPP_STATIC_DEFINE)
  target_compile_options(brindlewick_yaml PRIVATE ${BRINDLEWICK_THIRD_PARTY_OPTIONS})
  # Its 31 files read the same standard headers, which took most of their compile time: they are read once.
  target_precompile_headers(brindlewick_yaml PRIVATE <string> <vector> <sstream> <memory> <map> <algorithm>
    <iostream> <list> <set> <stack>)
  set(BRINDLEWICK_YAML brindlewick_yaml)
else()
  if(BRINDLEWICK_CXX_LIBRARIES_FROM_SOURCE)
    message(FATAL_ERROR "BRINDLEWICK_CXX_LIBRARIES_FROM_SOURCE needs yaml-cpp's sources in "
      "${BRINDLEWICK_THIRD_PARTY} (scripts/install-deps --test fetches them)")
  endif()
  find_package(yaml-cpp REQUIRED)
  # yaml-cpp 0.8 and later name their target yaml-cpp::yaml-cpp, 0.7 plain yaml-cpp.
  if(TARGET yaml-cpp::yaml-cpp)
    set(yaml_target yaml-cpp::yaml-cpp)
  else()
    set(yaml_target yaml-cpp)
  endif()
  if(yaml_archive)
    add_library(brindlewick_yaml INTERFACE)
    target_link_libraries(brindlewick_yaml INTERFACE ${yaml_archive})
    target_include_directories(brindlewick_yaml SYSTEM INTERFACE
      $<TARGET_PROPERTY:${yaml_target},INTERFACE_INCLUDE_DIRECTORIES>)
    set(BRINDLEWICK_YAML brindlewick_yaml)
  else()
    message(WARNING "yaml-cpp is linked as a shared library: the program stops starting when it is removed")
    set(BRINDLEWICK_YAML ${yaml_target})
  endif()
endif()

# expat: the system's library, except in the sanitizer and fuzzing build, which compiles its sources (Debian's
# source package, fetched by `scripts/install-deps --test`) with the sanitizers and libFuzzer's coverage. The
# configuration is Debian's: DTD and namespace support compiled in (the program switches entities off itself).
set(expat_source ${BRINDLEWICK_THIRD_PARTY}/expat/expat/lib)
if((BRINDLEWICK_SANITIZE OR BRINDLEWICK_FUZZ) AND EXISTS ${expat_source}/xmlparse.c)
  enable_language(C)
  set(expat_config ${CMAKE_BINARY_DIR}/generated/expat)
  if(APPLE)
    set(expat_entropy "#define HAVE_ARC4RANDOM_BUF 1")
  else()
    set(expat_entropy "#define HAVE_GETRANDOM 1\n#define HAVE_SYSCALL_GETRANDOM 1")
  endif()
  file(CONFIGURE OUTPUT ${expat_config}/expat_config.h CONTENT
    "#define BYTEORDER 1234\n${expat_entropy}\n#define XML_CONTEXT_BYTES 1024\n#define XML_DTD 1\n#define XML_NS 1\n\
#define HAVE_UNISTD_H 1\n#define HAVE_FCNTL_H 1\n#define HAVE_STDINT_H 1\n#define HAVE_STRING_H 1\n")
  add_library(brindlewick_expat STATIC ${expat_source}/xmlparse.c ${expat_source}/xmlrole.c ${expat_source}/xmltok.c)
  target_include_directories(brindlewick_expat SYSTEM BEFORE PUBLIC ${expat_source})
  target_include_directories(brindlewick_expat PRIVATE ${expat_config})
  target_compile_definitions(brindlewick_expat PUBLIC XML_STATIC PRIVATE _GNU_SOURCE)
  target_compile_options(brindlewick_expat PRIVATE ${BRINDLEWICK_THIRD_PARTY_OPTIONS})
  set(BRINDLEWICK_EXPAT brindlewick_expat)
elseif(BRINDLEWICK_SANITIZE OR BRINDLEWICK_FUZZ)
  message(WARNING "expat's sources are not in ${BRINDLEWICK_THIRD_PARTY}/expat (scripts/install-deps --sanitize "
    "fetches them): this build links the system's expat, which the sanitizers and the fuzz targets' coverage do not see into")
endif()

# cpp-httplib, the tests' loopback server: by its CMake package (Homebrew's, header-only) or Debian's pkg-config
# file (a shared library); its single header with BRINDLEWICK_CXX_LIBRARIES_FROM_SOURCE.
if(BRINDLEWICK_BUILD_TESTS OR BRINDLEWICK_BUILD_BENCH)
  if(BRINDLEWICK_CXX_LIBRARIES_FROM_SOURCE)
    if(NOT EXISTS ${BRINDLEWICK_THIRD_PARTY}/cpp-httplib/httplib.h)
      message(FATAL_ERROR "BRINDLEWICK_CXX_LIBRARIES_FROM_SOURCE needs cpp-httplib's sources in "
        "${BRINDLEWICK_THIRD_PARTY} (scripts/install-deps --test fetches them)")
    endif()
    add_library(brindlewick_httplib INTERFACE)
    target_include_directories(brindlewick_httplib SYSTEM INTERFACE ${BRINDLEWICK_THIRD_PARTY}/cpp-httplib)
    set(BRINDLEWICK_HTTPLIB brindlewick_httplib)
  else()
    find_package(httplib CONFIG QUIET)
    if(TARGET httplib::httplib)
      set(BRINDLEWICK_HTTPLIB httplib::httplib)
    else()
      pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
      set(BRINDLEWICK_HTTPLIB PkgConfig::HTTPLIB)
    endif()
  endif()
endif()
