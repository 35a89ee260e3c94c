# Adds a 34th kind, "foo", to copies of ManagerKind.hpp and ManagerKind.cpp and compiles the copy of
# ManagerKind.cpp (syntax only) against them. CASE chooses the copy: `complete` (the kind's raw value and its
# row of facts both added) compiles; `rawShort` and `factsShort` (one of the two tables left short) must not,
# and the compiler names the check that stopped them. Each case is a test of its own, so that the three
# compiles of a file that includes nlohmann/json run side by side.
#
#   cmake -DCASE=<case> -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -DCOMPILER=<C++ compiler>
#         -DFLAGS=<compiler flags> -DINCLUDES=<include folders> -P ManagerKindTablesTest.cmake
file(REMOVE_RECURSE ${WORK_DIR}/${CASE})
file(READ ${SOURCE_DIR}/src/models/ManagerKind.hpp header)
file(READ ${SOURCE_DIR}/src/models/ManagerKind.cpp source)

# Each edit must find its text: a test that edits nothing would pass for the wrong reason.
function(edited text from to result)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the copy has no \"${from}\" to change")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

edited("${header}" "sdk, docker\n" "sdk, docker, foo\n" withKind)
edited("${withKind}" "const char*>, 33> table" "const char*>, 34> table" withKind)
edited("${withKind}" "{ManagerKind::docker, \"docker\"}," "{ManagerKind::docker, \"docker\"}, {ManagerKind::foo, \"foo\"},"
  withRaw)
edited("${source}" "    {K::docker, \"Docker Images\", \"Docker-Images\", \"cube.box\", Group::installSource, false},\n"
  "    {K::docker, \"Docker Images\", \"Docker-Images\", \"cube.box\", Group::installSource, false},
    {K::foo, \"Foo\", \"Foo\", \"cube\", Group::packageManager, true},\n" withFacts)

# case: header text, source text, whether it compiles, what the compiler must say when it does not
set(complete_header "${withRaw}")
set(complete_source "${withFacts}")
set(complete_compiles TRUE)
set(rawShort_header "${withKind}")
set(rawShort_source "${withFacts}")
set(rawShort_compiles FALSE)
set(rawShort_says "the EnumStrings table needs one row with its own raw string per case")
set(factsShort_header "${withRaw}")
set(factsShort_source "${source}")
set(factsShort_compiles FALSE)
set(factsShort_says "every ManagerKind needs its row of facts, in declaration order")

if(NOT DEFINED ${CASE}_compiles)
  message(FATAL_ERROR "no case \"${CASE}\"")
endif()
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
set(failures)
foreach(name ${CASE})
  set(copy ${WORK_DIR}/${name})
  file(WRITE ${copy}/models/ManagerKind.hpp "${${name}_header}")
  file(WRITE ${copy}/models/ManagerKind.cpp "${${name}_source}")
  set(includes -I${copy})
  foreach(folder ${INCLUDES})
    list(APPEND includes -I${folder})
  endforeach()
  execute_process(COMMAND ${COMPILER} ${flags} -std=c++20 -fsyntax-only ${includes} ${copy}/models/ManagerKind.cpp
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 120)
  if(${name}_compiles AND NOT result EQUAL 0)
    list(APPEND failures "${name}: did not compile:\n${out}")
  elseif(NOT ${name}_compiles)
    string(FIND "${out}" "${${name}_says}" said)
    if(result EQUAL 0)
      list(APPEND failures "${name}: compiled with a table left short")
    elseif(said EQUAL -1)
      list(APPEND failures "${name}: failed without naming the short table:\n${out}")
    endif()
  endif()
endforeach()
if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
