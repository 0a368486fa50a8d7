# Reads an export list ("<ordinal|-> <name>" per line, '#' comments) and writes the linker version
# script and the ordinal table source. Run with -DLIST= -DMAP= -DTABLE= -DLIB=.
file(STRINGS ${LIST} lines)
set(names "")
set(entries "")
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
// Registers this library's table with the module layer when the library is loaded.
const bool kRegistered = win::registerOrdinalTable(kOrdinals, sizeof kOrdinals / sizeof kOrdinals[0]);
}  // namespace
")
configure_file(${TABLE}.tmp ${TABLE} COPYONLY)
