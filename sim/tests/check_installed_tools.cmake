# Installs the simulator's component into PREFIX and makes a firmware pack with the installed
# mkfwpack; fails when either program is missing or the pack is not made.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} --component simulator
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
foreach(program mvdevsim mkfwpack)
  if(NOT EXISTS ${PREFIX}/bin/${program})
    message(FATAL_ERROR "${program} is not installed under ${PREFIX}/bin")
  endif()
endforeach()
file(WRITE ${PREFIX}/payload.bin "firmware payload")
execute_process(COMMAND ${PREFIX}/bin/mkfwpack --type 3 --version 2.1 ${PREFIX}/payload.bin ${PREFIX}/pack.dav
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS ${PREFIX}/pack.dav)
  message(FATAL_ERROR "the installed mkfwpack made no pack (exit ${rc})")
endif()
file(SIZE ${PREFIX}/pack.dav size)
if(size LESS 17)
  message(FATAL_ERROR "the installed mkfwpack made no pack (exit ${rc})")
endif()
