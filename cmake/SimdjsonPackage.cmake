# Finds an installed simdjson package (simdjson::simdjson) of a major version the code is written for.
#
# simdjson writes its package version file with SameMinorVersion compatibility: asked for "3", a 3.1 or a
# 4.x package calls itself incompatible, and a version range must stay inside one minor version. So the
# package is asked for without a version (CMake then takes whatever the version file says) and the range is
# checked here. Used where third_party/ holds no simdjson sources; scripts/install-deps puts them there.
set(BRINDLEWICK_SIMDJSON_MAJOR_VERSIONS 3 4)

macro(brindlewick_find_simdjson_package)
  find_package(simdjson CONFIG REQUIRED)
  list(GET BRINDLEWICK_SIMDJSON_MAJOR_VERSIONS 0 _brindlewick_simdjson_oldest)
  list(GET BRINDLEWICK_SIMDJSON_MAJOR_VERSIONS -1 _brindlewick_simdjson_newest)
  math(EXPR _brindlewick_simdjson_too_new "${_brindlewick_simdjson_newest} + 1")
  if(simdjson_VERSION VERSION_LESS _brindlewick_simdjson_oldest
      OR NOT simdjson_VERSION VERSION_LESS _brindlewick_simdjson_too_new)
    message(FATAL_ERROR "simdjson ${simdjson_VERSION} (${simdjson_DIR}) is not one the code is written for: "
      "${_brindlewick_simdjson_oldest}.x to ${_brindlewick_simdjson_newest}.x. Run scripts/install-deps, "
      "which puts simdjson's sources into third_party/, or point CMAKE_PREFIX_PATH at another simdjson.")
  endif()
endmacro()
