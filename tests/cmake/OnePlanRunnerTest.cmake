# Planned commands reach the action executor through one engine, executePlan (src/core/actions/PlanExecution.cpp),
# and the command line reaches that engine only through its plan runner (src/cli/PlanRunner.cpp: runPlan and
# runPlanStep), whose options carry what each command does around the commands. Inside the engine the executor
# is called in one place, runCommands, which the import's engine (ImportRunner: per manager, with the pins
# between) uses too. The compiler holds the executor to that (its execute is private, runCommands its one
# friend); this test holds the rest. Fails naming every other file under src/ that calls the executor's execute,
# every other file under src/ that calls runCommands, every other file under src/cli that calls executePlan,
# and the engine, the import's engine or the runner when they no longer make those calls (the patterns would
# then be blind). Each pattern is first tried on the shapes it must find and on calls it must leave alone.
#
#   cmake -DSOURCE_DIR=<repository> -P OnePlanRunnerTest.cmake
cmake_minimum_required(VERSION 3.25)
set(executorCall "[eE]xecutor[A-Za-z_]*(\\([^()]*\\))?[ \t\r\n]*\\.[ \t\r\n]*execute[ \t\r\n]*\\(")
set(engineCall "(^|[^A-Za-z_])executePlan[ \t\r\n]*\\(")
set(commandsCall "(^|[^A-Za-z_])runCommands[ \t\r\n]*\\(")
# The declarations of runCommands (in the engine's header and the executor's friend) name its return type; they
# are taken out before the calls are counted.
set(commandsDeclaration "CommandOutcome>[ \t\r\n]+runCommands[ \t\r\n]*\\(")

function(expect pattern sample matches)
  if(matches AND NOT sample MATCHES "${pattern}")
    message(FATAL_ERROR "the pattern ${pattern} misses: ${sample}")
  elseif(NOT matches AND sample MATCHES "${pattern}")
    message(FATAL_ERROR "the pattern ${pattern} takes what it must leave: ${sample}")
  endif()
endfunction()
foreach(sample "executor.execute(plan.commands, sink)" "actionExecutor(context).execute(planned, sink)"
               "executor_.execute(planned.commands, log, stop)" "installExecutor\n        .execute({command}, sink)")
  expect("${executorCall}" "${sample}" TRUE)
endforeach()
expect("${executorCall}" "commandLine.execute(arguments)" FALSE)
expect("${executorCall}" "install.execute(arguments)" FALSE)
expect("${engineCall}" "auto result = executePlan(context, executor, commands, sink, summary, execution);" TRUE)
expect("${engineCall}" "PlanExecutionResult executePlanned(" FALSE)
foreach(sample "runCommands(e, c, {}, s);" "runCommands (executor_, planned.commands, log, summary, stop);"
               "result.outcomes = runCommands(executor, commands, log, summary);" "return runCommands(\n  executor")
  expect("${commandsCall}" "${sample}" TRUE)
endforeach()
expect("${commandsCall}" "runCommandsOf(plan)" FALSE)
expect("${commandsCall}" "the engine's runCommands, in core/actions/PlanExecution.hpp" FALSE)
foreach(sample "std::vector<CommandOutcome> runCommands(const ActionExecutor& executor,"
               "friend std::vector<CommandOutcome>\n        runCommands (const ActionExecutor&")
  expect("${commandsDeclaration}" "${sample}" TRUE)
endforeach()
expect("${commandsDeclaration}" "auto outcomes = runCommands(executor, commands, log, summary);" FALSE)

# The files of `folder` whose text matches `pattern`, each with its count: "<file> (<count>)". A further
# argument is a pattern whose matches are taken out of each text first.
function(callers folder pattern result)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.hpp)
  set(found "")
  foreach(source IN LISTS sources)
    file(READ ${SOURCE_DIR}/${source} text)
    if(ARGC GREATER 3)
      string(REGEX REPLACE "${ARGV3}" "" text "${text}")
    endif()
    string(REGEX MATCHALL "${pattern}" calls "${text}")
    list(LENGTH calls count)
    if(count GREATER 0)
      list(APPEND found "${source} (${count})")
    endif()
  endforeach()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

set(problems "")
callers(src "${executorCall}" executorCallers)
set(allowed "src/core/actions/PlanExecution.cpp (1)")
foreach(caller IN LISTS executorCallers)
  if(NOT caller IN_LIST allowed)
    list(APPEND problems "calls the executor's execute past executePlan: ${caller}")
  endif()
endforeach()
if(NOT "src/core/actions/PlanExecution.cpp (1)" IN_LIST executorCallers)
  list(APPEND problems "src/core/actions/PlanExecution.cpp no longer calls the executor's execute once")
endif()

callers(src "${commandsCall}" commandsCallers "${commandsDeclaration}")
set(commandsCallersAllowed src/core/actions/PlanExecution.cpp src/core/actions/ImportRunner.cpp)
set(commandsCallerFiles "")
foreach(caller IN LISTS commandsCallers)
  string(REGEX REPLACE " \\([0-9]+\\)$" "" file "${caller}")
  list(APPEND commandsCallerFiles "${file}")
  if(NOT file IN_LIST commandsCallersAllowed)
    list(APPEND problems "runs commands past executePlan and the import's engine: ${caller}")
  endif()
endforeach()
foreach(file IN LISTS commandsCallersAllowed)
  if(NOT file IN_LIST commandsCallerFiles)
    list(APPEND problems "${file} no longer calls runCommands")
  endif()
endforeach()

callers(src/cli "${engineCall}" engineCallers)
set(runnerCalls FALSE)
foreach(caller IN LISTS engineCallers)
  if(caller MATCHES "^src/cli/PlanRunner\\.cpp ")
    set(runnerCalls TRUE)
  else()
    list(APPEND problems "calls executePlan past the plan runner: ${caller}")
  endif()
endforeach()
if(NOT runnerCalls)
  list(APPEND problems "src/cli/PlanRunner.cpp no longer calls executePlan")
endif()

if(problems)
  list(JOIN problems "\n  " named)
  message(FATAL_ERROR "planned commands run past the one plan runner:\n  ${named}")
endif()
