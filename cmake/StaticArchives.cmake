# The static archives of ICU, PCRE2 and expat that the program is linked from, and on a Mac the check that
# Homebrew built each of them for a macOS no newer than the deployment target. Included by CMakeLists.txt;
# tests/cmake runs these functions in script mode with stand-ins for the archives and for otool.

# Sets `variable` to the archives lib<name>.a of every name after `formula`, found with find_library. Where
# one is missing: on a Mac configuring stops, naming the Homebrew formula that installs it (a shared library
# of Homebrew's in its place would stop the program from starting after `brew upgrade` or `brew autoremove`);
# elsewhere `variable` becomes `shared`, the system's shared library.
function(brindlewick_static_or_shared variable shared formula)
  set(archives)
  foreach(name ${ARGN})
    find_library(archive_${name} NAMES lib${name}.a NO_CACHE)
    if(NOT archive_${name})
      if(APPLE)
        message(FATAL_ERROR "lib${name}.a, the static archive of Homebrew's ${formula}, was not found. Install "
          "it with `brew install ${formula}` (scripts/install-deps does), or, when it is installed, reinstall "
          "it with `brew reinstall ${formula}`.")
      endif()
      set(${variable} ${shared} PARENT_SCOPE)
      return()
    endif()
    list(APPEND archives ${archive_${name}})
  endforeach()
  set(${variable} ${archives} PARENT_SCOPE)
endfunction()

# The newest macOS that an object of `archive` was built for, as `otool -l` names it (LC_BUILD_VERSION's
# "minos", or the "version" of the older LC_VERSION_MIN_MACOSX), in `variable`; empty when it names none.
function(brindlewick_archive_macos variable otool archive)
  execute_process(COMMAND ${otool} -l ${archive} COMMAND grep -E "^ *(cmd LC_VERSION_MIN_MACOSX|minos |version )"
    OUTPUT_VARIABLE lines RESULT_VARIABLE status ERROR_QUIET)
  set(newest "")
  set(after_version_min FALSE)
  string(REPLACE "\n" ";" lines "${lines}")
  foreach(line ${lines})
    if(line MATCHES "LC_VERSION_MIN_MACOSX")
      set(after_version_min TRUE)
      continue()
    endif()
    set(version "")
    if(line MATCHES "^ *minos ([0-9.]+)")
      set(version ${CMAKE_MATCH_1})
    elseif(after_version_min AND line MATCHES "^ *version ([0-9.]+)")
      set(version ${CMAKE_MATCH_1})
    endif()
    set(after_version_min FALSE)
    if(version AND (NOT newest OR version VERSION_GREATER newest))
      set(newest ${version})
    endif()
  endforeach()
  set(${variable} "${newest}" PARENT_SCOPE)
endfunction()

# Stops configuring when an archive in the list after `target` holds code built for a macOS newer than
# `target`, the deployment target: Apple's linker would warn once per such object, and the program would
# carry code that needs that newer macOS. Homebrew builds each bottle for the macOS release it is poured on,
# so the default deployment target (the macOS the build runs on) always passes; a lower one passes only where
# the archives were built for it. Entries that are no archive (a shared library, a target) are not read.
function(brindlewick_check_archive_macos otool target)
  foreach(archive ${ARGN})
    if(NOT archive MATCHES "\\.a$" OR NOT EXISTS "${archive}")
      continue()
    endif()
    brindlewick_archive_macos(built ${otool} ${archive})
    if(built AND built VERSION_GREATER target)
      message(FATAL_ERROR "${archive} was built for macOS ${built}, newer than the deployment target ${target} "
        "(CMAKE_OSX_DEPLOYMENT_TARGET): the program would need macOS ${built}. Leave the deployment target at "
        "its default, the macOS this Mac runs (a build folder keeps the value it was first configured with: "
        "`cmake -U CMAKE_OSX_DEPLOYMENT_TARGET <build folder>` takes it away), or build on macOS ${target}, "
        "where Homebrew builds its libraries for macOS ${target}.")
    endif()
  endforeach()
endfunction()
