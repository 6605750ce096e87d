# Modules: one folder of sources. A module compiles once, into an object library; its
# objects go into a static archive (which the module's tests and the modules above it
# link) and into the engine library, which is made of every module's objects.

set_property(GLOBAL PROPERTY TAVIK_ENGINE_MODULES "")
set_property(GLOBAL PROPERTY TAVIK_ENGINE_LIBS "")
set_property(GLOBAL PROPERTY TAVIK_CLIENT_MODULES "")
set_property(GLOBAL PROPERTY TAVIK_CLIENT_EXPORT_LISTS "")

# Each layer calls only the layers below it (ARCHITECTURE.md). The runtime base library
# is the bottom one: no runtime module, nor its tests, may depend on a types module.
function(tavik_check_layers name)
  if(NOT name MATCHES "^runtime_")
    return()
  endif()
  foreach(dep ${ARGN})
    if(dep MATCHES "^types_")
      message(FATAL_ERROR "Module ${name} depends on ${dep}: runtime modules may not depend on types modules.")
    endif()
  endforeach()
endfunction()

# tavik_unity_build(TARGET): TARGET, made in the calling folder, compiles in batches when
# TAVIK_UNITY_BUILD is on. A batch is one translation unit, so file-local names (anonymous
# namespaces, statics) of its files must not clash; the sources listed in
# cmake/unity-separate.txt, whose names clash with those of another file of their module,
# compile on their own.
function(tavik_unity_build target)
  if(NOT TAVIK_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TAVIK_UNITY_BATCH})
  set(list_file "${PROJECT_SOURCE_DIR}/cmake/unity-separate.txt")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
  file(STRINGS "${list_file}" separate REGEX "^[^#]")
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(path ${separate})
    get_filename_component(path_folder "${path}" DIRECTORY)
    if(path_folder STREQUAL folder)
      set_source_files_properties("${PROJECT_SOURCE_DIR}/${path}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  # Generated tables are large and change with their inputs alone: they compile on their
  # own. They are added after the module is declared, so they are looked for at the end of
  # the folder's CMakeLists.txt.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL tavik_unity_separate_generated ${target})")
endfunction()

function(tavik_unity_separate_generated target)
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    if(source MATCHES "^${CMAKE_CURRENT_BINARY_DIR}/")
      set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# tavik_test_pch(TARGET): the test program TARGET compiles with the precompiled header of
# the test framework, made once for every test program (by tavik_test_pch, a program of
# the same compile options); without TAVIK_TEST_PCH, nothing.
function(tavik_test_pch target)
  if(NOT TAVIK_TEST_PCH)
    return()
  endif()
  if(NOT TARGET tavik_test_pch)
    add_executable(tavik_test_pch "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
    target_compile_definitions(tavik_test_pch PRIVATE TAVIK_BUILD_ENGINE=1)
    target_link_libraries(tavik_test_pch PRIVATE GTest::gmock GTest::gtest GTest::gtest_main)
    target_compile_options(tavik_test_pch PRIVATE ${TAVIK_TEST_COMPILE_OPTIONS})
    target_precompile_headers(tavik_test_pch PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
  endif()
  target_precompile_headers(${target} REUSE_FROM tavik_test_pch)
endfunction()

# tavik_module(NAME [CLIENT] [DEPS module...] [LIBS lib...] [TEST_LIBS lib...])
# CLIENT: the module belongs to the client library, not to the engine library.
# Sources: every *.cpp and *.c in the calling folder except *_test.cpp.
# Tests: every *_test.cpp in the folder, in one executable NAME_test.
# Registers one CTest test per test suite of a test program (named "<program>.<suite>",
# the program's name without "_test"), listed after each build of the program.
function(tavik_test_suites target timeout)
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  string(REGEX REPLACE "_test$" "" prefix "${target}")
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>" -D "CTEST_FILE=${ctest_file}"
            -D "TEST_PREFIX=${prefix}." -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "TEST_TIMEOUT=${timeout}" -P "${PROJECT_SOURCE_DIR}/cmake/list_test_suites.cmake"
    BYPRODUCTS "${ctest_file}"
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${ctest_file}")
endfunction()

function(tavik_module name)
  cmake_parse_arguments(M "CLIENT" "" "DEPS;LIBS;TEST_LIBS" ${ARGN})
  tavik_check_layers(${name} ${M_DEPS} ${M_TEST_LIBS})
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  list(REMOVE_ITEM sources ${tests})
  if(NOT sources)
    set(sources "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")  # a module still being written
  endif()

  add_library(${name}_objects OBJECT ${sources})
  tavik_unity_build(${name}_objects)
  target_include_directories(${name}_objects PUBLIC "${PROJECT_SOURCE_DIR}")
  # Routines marked for export get default visibility in the engine library.
  target_compile_definitions(${name}_objects PUBLIC TAVIK_BUILD_ENGINE=1)
  target_link_libraries(${name}_objects PUBLIC ${M_LIBS})

  add_library(${name} STATIC $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name} PUBLIC ${name}_objects ${M_DEPS} ${M_LIBS})

  set_property(GLOBAL PROPERTY TAVIK_MODULE_LIBS_${name} ${M_LIBS})
  if(M_CLIENT)
    set(library CLIENT)
  else()
    set(library ENGINE)
    set_property(GLOBAL APPEND PROPERTY TAVIK_ENGINE_LIBS ${M_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TAVIK_${library}_MODULES ${name})
  # exports.txt: the names the module exports, one a line; the export tests hold each
  # library to exactly the union of its modules' lists.
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/exports.txt")
    set_property(GLOBAL APPEND PROPERTY TAVIK_${library}_EXPORT_LISTS
                 "${CMAKE_CURRENT_SOURCE_DIR}/exports.txt")
  endif()

  if(TAVIK_TESTS AND tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE ${name} ${M_TEST_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
    target_compile_options(${name}_test PRIVATE ${TAVIK_TEST_COMPILE_OPTIONS})
    # A position-dependent test program starts without the loader's relocation of every
    # pointer in its data, which costs a sanitized program a good part of its start. The
    # thread sanitizer needs position-independent programs.
    if(NOT TAVIK_SANITIZE STREQUAL "thread")
      set_target_properties(${name}_test PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_link_options(${name}_test PRIVATE -no-pie)
    endif()
    tavik_unity_build(${name}_test)
    tavik_test_pch(${name}_test)
    tavik_test_suites(${name}_test 900)
  endif()
endfunction()

# tavik_link_library(NAME MODULES module... LIBS lib... EXPORT_LISTS file...): a shared
# library of the modules' objects whose dynamic symbol table holds exactly the names of the
# export lists.
function(tavik_link_library name)
  cmake_parse_arguments(L "" "" "MODULES;LIBS;EXPORT_LISTS" ${ARGN})
  set(objects "")
  foreach(module ${L_MODULES})
    list(APPEND objects $<TARGET_OBJECTS:${module}_objects>)
  endforeach()
  add_library(${name} SHARED ${objects})
  target_link_libraries(${name} PRIVATE ${L_LIBS})

  # A version script made from the lists keeps out everything else, such as the local
  # statics of standard-library templates that would otherwise be exported.
  set(globals "")
  foreach(list_file ${L_EXPORT_LISTS})
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
    file(STRINGS "${list_file}" names REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
    foreach(export_name ${names})
      string(APPEND globals "    ${export_name};\n")
    endforeach()
  endforeach()
  set(map_file "${CMAKE_CURRENT_BINARY_DIR}/${name}.map")
  file(WRITE "${map_file}" "{\n  global:\n${globals}  local: *;\n};\n")
  target_link_options(${name} PRIVATE "-Wl,--version-script=${map_file}")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${map_file}")
  # Calls inside the library bind to the library's own routines, never to a copy
  # that another library of the same process exports.
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
endfunction()

# tavik_shared_library(NAME): the engine library, of every engine module declared so far.
function(tavik_shared_library name)
  get_property(modules GLOBAL PROPERTY TAVIK_ENGINE_MODULES)
  get_property(libs GLOBAL PROPERTY TAVIK_ENGINE_LIBS)
  get_property(export_lists GLOBAL PROPERTY TAVIK_ENGINE_EXPORT_LISTS)
  tavik_link_library(${name} MODULES ${modules} LIBS ${libs} EXPORT_LISTS ${export_lists})
endfunction()

# tavik_client_library(NAME): the client library: the client modules with their own copy
# of layers 1 and 2 and of the communication module. The copy is made of the same objects
# as the engine's; the library's version script exports only the client modules' lists, so
# the copy stays private to it, and -Bsymbolic binds the library's calls to its own copy:
# in the in-process mode each library keeps its own globals. It is linked with the run
# path $ORIGIN, so that the in-process channel's load of the engine library by its bare
# name finds the engine library beside it.
function(tavik_client_library name)
  get_property(engine_modules GLOBAL PROPERTY TAVIK_ENGINE_MODULES)
  get_property(client_modules GLOBAL PROPERTY TAVIK_CLIENT_MODULES)
  get_property(export_lists GLOBAL PROPERTY TAVIK_CLIENT_EXPORT_LISTS)
  set(modules "")
  foreach(module ${engine_modules})
    if(module MATCHES "^(runtime|types)_" OR module STREQUAL "server_comm")
      list(APPEND modules ${module})
    endif()
  endforeach()
  list(APPEND modules ${client_modules})
  set(libs "")
  foreach(module ${modules})
    get_property(module_libs GLOBAL PROPERTY TAVIK_MODULE_LIBS_${module})
    list(APPEND libs ${module_libs})
  endforeach()
  list(REMOVE_DUPLICATES libs)
  tavik_link_library(${name} MODULES ${modules} LIBS ${libs} EXPORT_LISTS ${export_lists})
  set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  target_link_options(${name} PRIVATE -Wl,--enable-new-dtags)
endfunction()

# tavik_engine_run_path(TARGET): the program TARGET, which loads the engine library by its
# bare name, gets the build's library folder on its run path and is built after the
# library. Under a sanitizer the library is opened from inside the sanitizer's runtime,
# whose own run path the loader would consult instead of the program's RUNPATH; that build
# gives the program the older run path, which the loader searches for the main program
# whatever object opens the library.
function(tavik_engine_run_path target)
  set_target_properties(${target} PROPERTIES BUILD_RPATH "$<TARGET_FILE_DIR:tavdbs>")
  if(TAVIK_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,--disable-new-dtags)
  else()
    target_link_options(${target} PRIVATE -Wl,--enable-new-dtags)
  endif()
  add_dependencies(${target} tavdbs)
endfunction()
