# Planned commands reach the action executor from the command line through one place, the plan runner
# (src/cli/PlanRunner.cpp), whose options carry what each command does around them. Fails naming every other
# file under src/cli that calls the executor's execute, and when the plan runner itself no longer does (the
# pattern would then be blind). The pattern is first tried on the shapes of such calls, and on a command line's
# own execute, which it must leave alone.
#
#   cmake -DSOURCE_DIR=<repository> -P OnePlanRunnerTest.cmake
set(call "[eE]xecutor[A-Za-z_]*(\\([^()]*\\))?[ \t\r\n]*\\.[ \t\r\n]*execute[ \t\r\n]*\\(")

foreach(sample "executor.execute(plan.commands, sink)" "actionExecutor(context).execute(planned, sink)"
               "executor_.execute(planned.commands, log, stop)" "installExecutor\n        .execute({command}, sink)")
  if(NOT sample MATCHES "${call}")
    message(FATAL_ERROR "the pattern misses a call of the executor: ${sample}")
  endif()
endforeach()
foreach(sample "commandLine.execute(arguments)" "install.execute(arguments)")
  if(sample MATCHES "${call}")
    message(FATAL_ERROR "the pattern takes a call that is no executor's for one: ${sample}")
  endif()
endforeach()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/cli/*.cpp ${SOURCE_DIR}/src/cli/*.hpp)
set(others "")
set(runnerCalls 0)
foreach(source IN LISTS sources)
  file(READ ${SOURCE_DIR}/${source} text)
  string(REGEX MATCHALL "${call}" calls "${text}")
  list(LENGTH calls count)
  if(count EQUAL 0)
    continue()
  endif()
  if(source STREQUAL "src/cli/PlanRunner.cpp")
    set(runnerCalls ${count})
  else()
    list(APPEND others "${source} (${count})")
  endif()
endforeach()
if(others)
  list(JOIN others ", " named)
  message(FATAL_ERROR "these files run planned commands past the plan runner (runPlan, runPlanStep): ${named}")
endif()
if(NOT runnerCalls EQUAL 1)
  message(FATAL_ERROR "src/cli/PlanRunner.cpp calls the executor's execute ${runnerCalls} times, not once")
endif()
