# Runs the build's search for an installed simdjson (cmake/SimdjsonPackage.cmake) against fake installed
# packages, each a config and a version file as simdjson writes them (SameMinorVersion), and checks which
# versions it takes: Debian's 3.0 and Homebrew's 4.x, nothing older than 3 or newer than 4.
#
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -DGENERATOR=<generator> -DMAKE_PROGRAM=<its program> -P SimdjsonPackageTest.cmake
include(CMakePackageConfigHelpers)

set(cases "3.0.1 accepted" "4.6.8 accepted" "2.2.3 refused" "5.0.0 refused")
file(REMOVE_RECURSE ${WORK_DIR})
set(failures)
foreach(case ${cases})
  string(REPLACE " " ";" case "${case}")
  list(GET case 0 version)
  list(GET case 1 expected)
  set(prefix ${WORK_DIR}/prefix-${version})
  set(package ${prefix}/lib/cmake/simdjson)
  file(WRITE ${package}/simdjson-config.cmake
    "add_library(simdjson::simdjson INTERFACE IMPORTED)\n")
  write_basic_package_version_file(${package}/simdjson-config-version.cmake VERSION ${version}
    COMPATIBILITY SameMinorVersion)

  set(project ${WORK_DIR}/project-${version})
  file(WRITE ${project}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(probe LANGUAGES NONE)
include(${SOURCE_DIR}/cmake/SimdjsonPackage.cmake)
brindlewick_find_simdjson_package()
if(NOT TARGET simdjson::simdjson)
  message(FATAL_ERROR \"no simdjson::simdjson target\")
endif()
message(STATUS \"simdjson \${simdjson_VERSION} taken from \${simdjson_DIR}\")
")
  # Only the fake prefix is searched: an installed simdjson must not answer for it.
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
      -DCMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
      -DCMAKE_FIND_USE_CMAKE_ENVIRONMENT_PATH=OFF
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # CMake wraps the lines of an error message.
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  if(result EQUAL 0 AND flat MATCHES "simdjson ${version} taken from ${package}")
    set(outcome accepted)
  elseif(NOT result EQUAL 0 AND flat MATCHES "simdjson ${version} \\(${package}\\) is not one the code")
    set(outcome refused)
  else()
    set(outcome "neither (exit ${result})")
  endif()
  message(STATUS "simdjson ${version}: ${outcome}")
  if(NOT outcome STREQUAL expected)
    list(APPEND failures "simdjson ${version}: expected ${expected}, was ${outcome}:\n${output}")
  endif()
endforeach()
if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
