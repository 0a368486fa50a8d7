# Shared build helpers.

# mv_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [RESOURCE_LOCK ...])
# One GoogleTest binary registered with CTest as "<name>.<Suite>.<Test>"; label "gui" keeps it out
# of the sanitizer run. RESOURCE_LOCK names resources (fixed ports) that its tests hold, so CTest
# never runs two holders at once.
function(mv_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  if(MV_BUILD_FUZZ)
    return()  # the fuzz build holds only the fuzz targets
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/testsupport/include)
  include(GoogleTest)
  # Test names carry the binary's name, so `ctest -R <binary>` selects one binary's tests.
  # An empty LABELS value would swallow the next property name.
  set(props LABELS "${T_LABELS}")
  if(T_RESOURCE_LOCK)
    if(NOT T_LABELS)
      set(props "")
    endif()
    list(APPEND props RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${T_NAME} TEST_PREFIX "${T_NAME}." DISCOVERY_TIMEOUT 60
                       PROPERTIES ${props})
endfunction()

# mv_add_fuzzer(NAME name SOURCES ... LIBS ...)
# libFuzzer target; built only with MV_BUILD_FUZZ (clang). CTest runs each briefly.
function(mv_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT MV_BUILD_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  add_dependencies(fuzzers ${F_NAME})
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} -max_total_time=20 -rss_limit_mb=2048)
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz)
endfunction()

# mv_export_list(TARGET lib LIST file.exports)
# The export list holds "ordinal name" lines (ordinal may be "-" for none). From it we generate
# the linker version script (only those names are exported) and a C++ ordinal table that the
# library registers so GetProcAddress can resolve by ordinal.
function(mv_export_list)
  cmake_parse_arguments(E "" "TARGET;LIST" "" ${ARGN})
  set(list_file ${CMAKE_CURRENT_SOURCE_DIR}/${E_LIST})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/exports)
  set(map ${out_dir}/${E_TARGET}.map)
  set(tab ${out_dir}/${E_TARGET}_ordinals.cpp)
  add_custom_command(
    OUTPUT ${map} ${tab}
    COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -DMAP=${map} -DTABLE=${tab} -DLIB=${E_TARGET}
            -P ${MV_CMAKE_DIR}/GenExports.cmake
    DEPENDS ${list_file} ${MV_CMAKE_DIR}/GenExports.cmake
    COMMENT "Generating export map and ordinal table for ${E_TARGET}")
  target_sources(${E_TARGET} PRIVATE ${tab})
  target_link_options(${E_TARGET} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${E_TARGET} APPEND PROPERTY LINK_DEPENDS ${map})
  target_link_libraries(${E_TARGET} PRIVATE mv::win)
endfunction()

set(MV_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")

# mv_install_sdk(TARGET lib HEADERS ... DESCRIPTION "...")
# Installs an SDK library with its public headers and a pkg-config file.
function(mv_install_sdk)
  cmake_parse_arguments(S "" "TARGET;DESCRIPTION" "HEADERS" ${ARGN})
  install(TARGETS ${S_TARGET} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${S_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  set(SDK_NAME ${S_TARGET})
  set(SDK_DESCRIPTION "${S_DESCRIPTION}")
  configure_file(${MV_CMAKE_DIR}/sdk.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${S_TARGET}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${S_TARGET}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
