# Shared build helpers.

# mv_test_environment(out name): what every test runs with, whatever the shell that runs CTest
# has set: SDL's dummy audio driver (no test opens a real microphone or speaker; a test that needs
# another driver sets it itself), Qt's offscreen platform (no display needed) and XDG folders of
# its own under the build folder (nothing of the user's data, configuration or runtime folder).
# The offscreen screen is 1366 x 768, a common small desktop: Qt's default of 800 x 800 leaves the
# right of the 950 x 700 main window off screen, where no click of the user's could reach it.
function(mv_test_environment out name)
  set(screen ${PROJECT_BINARY_DIR}/test-offscreen.json)
  if(NOT EXISTS ${screen})
    file(WRITE ${screen} [=[{"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}
]=])
  endif()
  set(xdg ${PROJECT_BINARY_DIR}/test-xdg/${name})
  file(MAKE_DIRECTORY ${xdg}/runtime ${xdg}/data ${xdg}/config ${xdg}/cache)
  # Qt refuses a runtime folder that others may read.
  file(CHMOD ${xdg}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(${out} SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen:configfile=${screen} XDG_RUNTIME_DIR=${xdg}/runtime
      XDG_DATA_HOME=${xdg}/data XDG_CONFIG_HOME=${xdg}/config XDG_CACHE_HOME=${xdg}/cache PARENT_SCOPE)
endfunction()

# mv_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [RESOURCE_LOCK ...] [XVFB])
# One GoogleTest binary registered with CTest as "<name>.<Suite>.<Test>"; label "gui" keeps it out
# of the sanitizer run (MV_SKIP_TEST_LABELS: labels whose tests a build leaves out altogether). RESOURCE_LOCK names resources (fixed ports) that its tests hold, so CTest
# never runs two holders at once. XVFB runs each test on an X server of its own without a window
# manager (cmake/run-under-xvfb.sh: Xvfb, 1366 x 768, Qt's xcb platform) in place of the offscreen
# platform, and labels it "xvfb"; such a test needs the gui label too.
function(mv_add_test)
  cmake_parse_arguments(T "XVFB" "NAME" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  if(T_XVFB)
    list(APPEND T_LABELS xvfb)
  endif()
  if(MV_BUILD_FUZZ)
    return()  # the fuzz build holds only the fuzz targets
  endif()
  foreach(label IN LISTS T_LABELS)
    if(label IN_LIST MV_SKIP_TEST_LABELS)
      return()  # a build whose test run leaves this label out does not build it either
    endif()
  endforeach()
  add_executable(${T_NAME} ${T_SOURCES})
  set_property(GLOBAL APPEND PROPERTY MV_TEST_TARGETS ${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/testsupport/include)
  # Test code needs no full optimisation: at -O1 the build of the tests costs about a third less.
  target_compile_options(${T_NAME} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
  # A test program's sources compile in batches: their headers are parsed once a batch.
  set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MV_TEST_BATCH})
  if(T_XVFB)
    # Discovery and every run go through the wrapper (it lists the tests without a server).
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR ${MV_CMAKE_DIR}/run-under-xvfb.sh)
  endif()
  include(GoogleTest)
  # Test names carry the binary's name, so `ctest -R <binary>` selects one binary's tests.
  # An empty LABELS value would swallow the next property name.
  set(props "")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  # Parameterised cases are named by their index or their name generator, never by a dump of
  # the parameter's bytes.
  gtest_discover_tests(${T_NAME} TEST_PREFIX "${T_NAME}." DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES ${props})
  # The environment is a list, which discovery's properties cannot carry whole: a file that CTest
  # reads after the discovered tests gives it to each of them.
  mv_test_environment(env ${T_NAME})
  set(envFile ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_environment.cmake)
  # The labels go the same way: discovery's properties would take a second label for a
  # property name.
  set(labelProp "")
  if(T_LABELS)
    set(labelProp " LABELS \"${T_LABELS}\"")
  endif()
  file(WRITE ${envFile} "foreach(t IN LISTS ${T_NAME}_TESTS)\n"
                        "  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT \"${env}\"${labelProp})\n"
                        "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${envFile})
endfunction()

# mv_add_fuzzer(NAME name SOURCES ... LIBS ... [SEEDS source... [SEED_LIBS ...]] [MAX_LEN bytes])
# libFuzzer target; built only with MV_BUILD_FUZZ (clang). CTest runs each briefly. Every sanitizer
# report ends the run with a failure (nothing recovers). SEEDS is a small program that writes the
# seed corpus with the project's own writers into the folder it is given; the build runs it, and
# the fuzz run starts from what it wrote. MAX_LEN raises the input size for targets whose inputs
# must be large to get anywhere (a whole picture).
# MV_FUZZ_SECONDS is each run's length: a smoke run from the seeds in CI, longer by hand.
set(MV_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz run lasts under CTest")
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
  set(args -max_total_time=${MV_FUZZ_SECONDS} -rss_limit_mb=2048)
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
  mv_test_environment(env ${F_NAME})
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz
                       ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;${env}")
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

# mv_links_qt_widgets(target out): whether target links Qt Widgets, itself or through the
# libraries it links.
function(mv_links_qt_widgets target out)
  mv_links_matching(${target} "^Qt6::Widgets$" OFF found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# mv_links_matching(target regex usageOnly out): whether target links a library whose name
# matches regex, itself or through the libraries it links. With usageOnly, only what reaches its
# compile: its own libraries and what they hand on in their interface, not what they link
# privately.
function(mv_links_matching target regex usageOnly out)
  set(seen "")
  set(queue ${target})
  set(found OFF)
  while(queue AND NOT found)
    list(POP_FRONT queue t)
    if(t MATCHES "${regex}")
      set(found ON)
    elseif(TARGET ${t} AND NOT t IN_LIST seen)
      list(APPEND seen ${t})
      get_target_property(imported ${t} IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(type ${t} TYPE)
      set(props INTERFACE_LINK_LIBRARIES)
      if(NOT type STREQUAL "INTERFACE_LIBRARY" AND (NOT usageOnly OR t STREQUAL target))
        list(APPEND props LINK_LIBRARIES)
      endif()
      foreach(p IN LISTS props)
        get_target_property(libs ${t} ${p})
        if(libs)
          if(usageOnly)
            list(FILTER libs EXCLUDE REGEX "LINK_ONLY")
          endif()
          foreach(l IN LISTS libs)
            if(TARGET ${l})
              get_target_property(aliased ${l} ALIASED_TARGET)
              if(aliased)
                set(l ${aliased})
              endif()
            endif()
            list(APPEND queue ${l})
          endforeach()
        endif()
      endforeach()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# ccache must be told that a target's sources use a precompiled header.
function(mv_ccache_for_pch t)
  if(CCACHE_PROGRAM)
    set_target_properties(${t} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CCACHE_PROGRAM}")
  endif()
endfunction()

# mv_test_pch(): the precompiled header the test programs on Qt Widgets share, compiled as they
# are (-O1, the same Qt and layer usage requirements), so the compiler takes it for each of them.
# Only outside headers (include guards): a project header (#pragma once) that a test reached again
# by another path past the precompiled one was defined twice.
function(mv_add_test_pch)
  if(NOT TARGET Qt6::Widgets OR NOT TARGET mvmfc OR MV_BUILD_FUZZ OR "gui" IN_LIST MV_SKIP_TEST_LABELS)
    return()
  endif()
  set(src ${PROJECT_BINARY_DIR}/mv_test_pch.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// The shared precompiled header's own translation unit.\n")
  endif()
  add_library(mv_test_pch STATIC ${src})
  target_link_libraries(mv_test_pch PRIVATE mvmfc Qt6::Widgets GTest::gtest Threads::Threads)
  target_include_directories(mv_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/testsupport/include)
  target_compile_options(mv_test_pch PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
  target_precompile_headers(mv_test_pch PRIVATE
    <gtest/gtest.h>
    <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QAbstractButton> <QtWidgets/QTableWidget>
    <QtWidgets/QTreeWidget> <QtGui/QPainter> <QtGui/QImage> <QtCore/QString> <QtCore/QTimer>
    <algorithm> <chrono> <functional> <map> <memory> <string> <thread> <vector>)
endfunction()

# mv_add_test_base_pch(): GoogleTest and the standard library precompiled once for the test
# programs on no Qt library, compiled as they are (-O1, position-independent executable code),
# so the compiler takes it for each of them. Outside headers only (see mv_add_test_pch).
function(mv_add_test_base_pch)
  if(MV_BUILD_FUZZ)
    return()
  endif()
  set(src ${PROJECT_BINARY_DIR}/mv_test_base_pch.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// The shared precompiled header's own translation unit.\n")
  endif()
  add_library(mv_test_base_pch OBJECT ${src})
  target_link_libraries(mv_test_base_pch PRIVATE GTest::gtest Threads::Threads)
  set_target_properties(mv_test_base_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(mv_test_base_pch PRIVATE -fPIE $<$<CONFIG:RelWithDebInfo>:-O1>)
  target_precompile_headers(mv_test_base_pch PRIVATE
    <gtest/gtest.h>
    <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <functional> <map> <memory> <mutex>
    <optional> <set> <span> <string> <thread> <vector>)
endfunction()

# mv_precompile_qt_targets(dir)
# Every target under dir that links Qt Widgets itself gets the Qt headers its sources use most
# as a precompiled header: parsing them is most of the time of such a source. ccache needs to be
# told that precompiled headers are in use, so these targets call it with that setting.
function(mv_precompile_qt_targets dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(tests GLOBAL PROPERTY MV_TEST_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    # Test programs on Qt Widgets share one precompiled header (Qt, GoogleTest, the dialog
    # layer): made once for all of them instead of once a program.
    if(t STREQUAL "mv_test_pch" OR t STREQUAL "mv_test_base_pch")
      continue()
    endif()
    # The others that compile without Qt share one of GoogleTest and the standard library.
    if(TARGET mv_test_base_pch AND t IN_LIST tests)
      mv_links_matching(${t} "^Qt6::" ON onQt)
      if(NOT onQt)
        target_precompile_headers(${t} REUSE_FROM mv_test_base_pch)
        mv_ccache_for_pch(${t})
        continue()
      endif()
    endif()
    if(TARGET mv_test_pch AND t IN_LIST tests)
      mv_links_qt_widgets(${t} uses)
      if(uses)
        target_precompile_headers(${t} REUSE_FROM mv_test_pch)
        mv_ccache_for_pch(${t})
      endif()
      continue()
    endif()
    # A precompiled header costs a compile of its own: only worth it for several sources.
    get_target_property(sources ${t} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS 4)
      continue()
    endif()
    mv_links_qt_widgets(${t} uses)
    if(NOT uses)
      continue()
    endif()
    target_precompile_headers(${t} PRIVATE
      <QtWidgets/QApplication> <QtWidgets/QWidget> <QtGui/QPainter> <QtGui/QImage> <QtCore/QString>)
    mv_ccache_for_pch(${t})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    mv_precompile_qt_targets(${d})
  endforeach()
endfunction()

# mv_add_tests_target(dir)
# The target mv_tests: every test program and every shared library (tests load some of them by
# path), nothing else; the sanitizer run builds only this.
function(mv_add_tests_target dir)
  get_property(tests GLOBAL PROPERTY MV_TEST_TARGETS)
  mv_collect_shared_libraries(${dir} shared)
  add_custom_target(mv_tests)
  if(tests OR shared)
    add_dependencies(mv_tests ${tests} ${shared})
  endif()
endfunction()

function(mv_collect_shared_libraries dir out)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    mv_collect_shared_libraries(${d} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
