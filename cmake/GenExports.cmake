# Reads an export list ("<ordinal|-> <name>" per line, '#' comments) and writes the linker version
# script and the ordinal table source. Run with -DLIST= -DMAP= -DTABLE= -DLIB=.
cmake_minimum_required(VERSION 3.25)  # script mode: the policies of this project
file(STRINGS ${LIST} lines)
set(names "")
set(entries "")
set(seen_names "")
set(seen_ords "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(REGEX MATCH "^([0-9]+|-)[ \t]+([A-Za-z_][A-Za-z0-9_]*)$" ok "${line}")
  if(NOT ok)
    message(FATAL_ERROR "${LIST}: bad export line '${line}'")
  endif()
  set(ord ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  if(name IN_LIST seen_names)
    message(FATAL_ERROR "${LIST}: '${name}' listed twice")
  endif()
  list(APPEND seen_names ${name})
  if(NOT ord STREQUAL "-")
    math(EXPR ord "${ord}")  # "010" is ten, not an octal literal in the table
    if(ord LESS 1 OR ord GREATER 65535)
      message(FATAL_ERROR "${LIST}: ordinal ${ord} of '${name}' is not in 1..65535")
    endif()
    if(ord IN_LIST seen_ords)
      message(FATAL_ERROR "${LIST}: ordinal ${ord} given twice")
    endif()
    list(APPEND seen_ords ${ord})
  endif()
  string(APPEND names "    ${name};\n")
  if(NOT ord STREQUAL "-")
    string(APPEND entries "    {${ord}, \"${name}\"},\n")
  endif()
endforeach()
file(WRITE ${MAP}.tmp "{\n  global:\n${names}  local: *;\n};\n")
configure_file(${MAP}.tmp ${MAP} COPYONLY)
if(entries STREQUAL "")
  set(entries "    {0, nullptr},\n")
endif()
file(WRITE ${TABLE}.tmp
"// Generated from ${LIST}; do not edit.
#include <win/module.h>
namespace {
const win::OrdinalEntry kOrdinals[] = {
${entries}};
// Registers this library's table with the module layer while the library is loaded.
struct Registration {
  Registration() { win::registerOrdinalTable(kOrdinals, sizeof kOrdinals / sizeof kOrdinals[0]); }
  ~Registration() { win::unregisterOrdinalTable(kOrdinals); }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
} kRegistration;
}  // namespace
")
configure_file(${TABLE}.tmp ${TABLE} COPYONLY)
