# Compiles the handbook's Markdown files into the models library: at build time a C++ source is generated
# that holds every file of en/ and de/ as raw string data, keyed "<language>/<file name>". Adding or editing
# a file needs no change here.
#
# Included from the top-level CMakeLists (sets HELP_GENERATED_SOURCE), and run as a script (cmake -P) with
# HELP_DIR and OUTPUT to write the source.

if(CMAKE_SCRIPT_MODE_FILE)
  file(GLOB files RELATIVE ${HELP_DIR} ${HELP_DIR}/en/*.md ${HELP_DIR}/de/*.md)
  list(SORT files)
  set(delimiter "BWHELP")
  set(content "// Generated from src/models/help/{en,de}/*.md at build time. Do not edit.\n")
  string(APPEND content "#include \"models/help/HelpTopic.hpp\"\n\n#include <map>\n\n")
  string(APPEND content "namespace brindlewick::HelpFiles {\n\n")
  string(APPEND content "std::optional<std::string_view> embedded(std::string_view name) {\n")
  string(APPEND content "    static const std::map<std::string_view, std::string_view> files = {\n")
  foreach(file ${files})
    file(READ ${HELP_DIR}/${file} text)
    string(FIND "${text}" ")${delimiter}\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "${file} contains the raw-string delimiter ${delimiter}")
    endif()
    string(APPEND content "        {\"${file}\", R\"${delimiter}(${text})${delimiter}\"},\n")
  endforeach()
  string(APPEND content "    };\n")
  string(APPEND content "    auto found = files.find(name);\n")
  string(APPEND content "    if (found == files.end()) return std::nullopt;\n")
  string(APPEND content "    return found->second;\n}\n\n} // namespace brindlewick::HelpFiles\n")
  # Only a changed source is written, so an unchanged handbook does not recompile.
  if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} previous)
  endif()
  if(NOT "${previous}" STREQUAL "${content}")
    file(WRITE ${OUTPUT} "${content}")
  endif()
  return()
endif()

set(HELP_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB HELP_FILES CONFIGURE_DEPENDS ${HELP_DIR}/en/*.md ${HELP_DIR}/de/*.md)
set(HELP_GENERATED_SOURCE ${CMAKE_BINARY_DIR}/generated/HelpFiles.cpp)
add_custom_command(
  OUTPUT ${HELP_GENERATED_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DHELP_DIR=${HELP_DIR} -DOUTPUT=${HELP_GENERATED_SOURCE}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${HELP_FILES} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding the handbook"
  VERBATIM)
