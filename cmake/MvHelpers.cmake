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
  # Parameterised cases are named by their index or their name generator, never by a dump of
  # the parameter's bytes.
  gtest_discover_tests(${T_NAME} TEST_PREFIX "${T_NAME}." DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES ${props})
endfunction()

# mv_add_fuzzer(NAME name SOURCES ... LIBS ... [SEEDS source... [SEED_LIBS ...]] [MAX_LEN bytes])
# libFuzzer target; built only with MV_BUILD_FUZZ (clang). CTest runs each briefly. Every sanitizer
# report ends the run with a failure (nothing recovers). SEEDS is a small program that writes the
# seed corpus with the project's own writers into the folder it is given; the build runs it, and
# the fuzz run starts from what it wrote. MAX_LEN raises the input size for targets whose inputs
# must be large to get anywhere (a whole picture).
function(mv_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;MAX_LEN" "SOURCES;LIBS;SEEDS;SEED_LIBS" ${ARGN})
  if(NOT MV_BUILD_FUZZ)
    return()
  endif()
  set(sanitizers -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE ${sanitizers})
  target_link_options(${F_NAME} PRIVATE ${sanitizers})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  add_dependencies(fuzzers ${F_NAME})
  set(args -max_total_time=20 -rss_limit_mb=2048)
  if(F_MAX_LEN)
    list(APPEND args -max_len=${F_MAX_LEN})
  endif()
  set(corpus "")
  if(F_SEEDS)
    set(seeds ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_seeds)
    add_executable(${F_NAME}_seedgen ${F_SEEDS})
    target_include_directories(${F_NAME}_seedgen PRIVATE ${PROJECT_SOURCE_DIR}/testsupport/include)
    target_link_libraries(${F_NAME}_seedgen PRIVATE ${F_SEED_LIBS} ${F_LIBS} Threads::Threads)
    add_custom_command(
      OUTPUT ${seeds}.written
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${seeds}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${seeds}
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:${F_NAME}_seedgen> ${seeds}
      COMMAND ${CMAKE_COMMAND} -E touch ${seeds}.written
      DEPENDS ${F_NAME}_seedgen
      COMMENT "Writing the seed corpus of ${F_NAME}")
    add_custom_target(${F_NAME}_seeds DEPENDS ${seeds}.written)
    add_dependencies(fuzzers ${F_NAME}_seeds)
    # New inputs go to the working corpus; the seeds stay as the build wrote them.
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus)
    file(MAKE_DIRECTORY ${work})
    set(corpus ${work} ${seeds})
  endif()
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} ${args} ${corpus})
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz
                       ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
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
