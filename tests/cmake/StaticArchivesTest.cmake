# Runs the build's choice of static archives (cmake/StaticArchives.cmake) against stand-ins, each case in a
# script of its own so that a stop can be seen: on a Mac a missing archive stops configuring with the formula
# to install, elsewhere the shared library stands in; and on a Mac an archive built for a newer macOS than the
# deployment target stops configuring, one built for it or an older one passes.
#
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -P StaticArchivesTest.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/prefix/lib)
file(WRITE ${WORK_DIR}/prefix/lib/libexpat.a "")

# A stand-in for Apple's otool: `otool -l <archive>` as it prints an archive, a header line, then every member's
# name and its load commands (copied from the shape of its output for Homebrew's libpcre2-8.a: LC_BUILD_VERSION
# with "platform", "minos", "sdk" and "ntools", a tool's "version" below it; an older object's
# LC_VERSION_MIN_MACOSX with "version" and "sdk").
function(fake_otool name)
  set(members)
  foreach(load_command ${ARGN})
    string(APPEND members "/opt/homebrew/opt/pcre2/lib/libpcre2-8.a(member.o):\nLoad command 0\n      cmd LC_SEGMENT_64\n  cmdsize 1352\n")
    if(load_command MATCHES "^minos=(.*)")
      string(APPEND members "Load command 1\n      cmd LC_BUILD_VERSION\n  cmdsize 32\n platform 1\n"
        "    minos ${CMAKE_MATCH_1}\n      sdk 15.2\n   ntools 1\n     tool 3\n  version 1115.7.3\n")
    else()
      string(REGEX REPLACE "^version-min=" "" version "${load_command}")
      string(APPEND members "Load command 1\n      cmd LC_VERSION_MIN_MACOSX\n  cmdsize 16\n"
        "  version ${version}\n      sdk 10.14\n")
    endif()
  endforeach()
  file(WRITE ${WORK_DIR}/${name} "#!/bin/sh\necho \"Archive : $2\"\ncat <<'EOF'\n${members}EOF\n")
  file(CHMOD ${WORK_DIR}/${name} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()
fake_otool(otool-15 minos=15.0 minos=14.0)
fake_otool(otool-14 minos=14.0 version-min=10.13)
fake_otool(otool-old version-min=10.13)

# Each case: a name, the platform ("mac" or "linux"), what the script does, and what it must print.
set(names)
function(add_case name platform body expected)
  set(names ${names} ${name} PARENT_SCOPE)
  set(platform_${name} ${platform} PARENT_SCOPE)
  set(body_${name} "${body}" PARENT_SCOPE)
  set(expected_${name} "${expected}" PARENT_SCOPE)
endfunction()
add_case(missing_on_a_mac mac
  "brindlewick_static_or_shared(found PkgConfig::PCRE2 pcre2 pcre2-8)\nmessage(STATUS \"found: \${found}\")"
  "libpcre2-8.a, the static archive of Homebrew's pcre2, was not found. Install it with `brew install pcre2`")
add_case(missing_elsewhere linux
  "brindlewick_static_or_shared(found PkgConfig::PCRE2 pcre2 pcre2-8)\nmessage(STATUS \"found: \${found}\")"
  "found: PkgConfig::PCRE2")
add_case(present_on_a_mac mac
  "brindlewick_static_or_shared(found EXPAT::EXPAT expat expat)\nmessage(STATUS \"found: \${found}\")"
  "found: ${WORK_DIR}/prefix/lib/libexpat.a")
add_case(built_for_a_newer_macos mac
  "brindlewick_check_archive_macos(${WORK_DIR}/otool-15 14.0 ${WORK_DIR}/prefix/lib/libexpat.a)\nmessage(STATUS passed)"
  "${WORK_DIR}/prefix/lib/libexpat.a was built for macOS 15.0, newer than the deployment target 14.0")
add_case(built_for_the_target mac
  "brindlewick_check_archive_macos(${WORK_DIR}/otool-14 14.0 ${WORK_DIR}/prefix/lib/libexpat.a ICU::uc)\nmessage(STATUS passed)"
  "-- passed")
add_case(built_for_an_older_macos mac
  "brindlewick_check_archive_macos(${WORK_DIR}/otool-old 15.0 ${WORK_DIR}/prefix/lib/libexpat.a)\nmessage(STATUS passed)"
  "-- passed")

set(failures)
foreach(name ${names})
  set(script ${WORK_DIR}/${name}.cmake)
  set(apple "")
  if(platform_${name} STREQUAL "mac")
    set(apple "set(APPLE 1)\n")
  endif()
  file(WRITE ${script} "${apple}set(CMAKE_PREFIX_PATH ${WORK_DIR}/prefix)
set(CMAKE_FIND_USE_CMAKE_SYSTEM_PATH OFF)
set(CMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH OFF)
include(${SOURCE_DIR}/cmake/StaticArchives.cmake)
${body_${name}}
")
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${script} TIMEOUT 60
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # CMake wraps the lines of an error message.
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  string(REGEX REPLACE "[ \n]+" " " wanted "${expected_${name}}")
  string(FIND "${flat}" "${wanted}" at)
  set(stopped FALSE)
  if(NOT result EQUAL 0)
    set(stopped TRUE)
  endif()
  set(should_stop FALSE)
  if(NOT wanted MATCHES "^(found|--)")
    set(should_stop TRUE)
  endif()
  if(at EQUAL -1 OR NOT stopped STREQUAL should_stop)
    list(APPEND failures "${name}: expected \"${expected_${name}}\" (stop: ${should_stop}), got exit ${result}:\n${output}")
  else()
    message(STATUS "${name}: as expected")
  endif()
endforeach()
if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
