# Helpers that turn a list of folders into a library, an executable, a test
# binary or a benchmark binary. Sources are globbed so new files need no edit.

function(_skv_collect out)
  set(srcs)
  foreach(d ${ARGN})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${d}/*.cpp")
    list(APPEND srcs ${s})
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# Precompiled headers: the standard library's and nlohmann/json's headers reach almost every
# file through the records and content headers, and GoogleTest every test file; parsed
# once per target instead of once per file, they are about a fifth of a compile. Only
# third-party headers go in, so editing the game's own headers rebuilds no more than
# before. Targets with few files are left out: building the header costs as much as a
# few files save. The test binaries of the game library share one (their flags match).
set(SKV_PCH_HEADERS <algorithm> <array> <chrono> <cmath> <cstdint> <filesystem> <functional>
    <map> <memory> <optional> <set> <sstream> <string> <string_view> <unordered_map>
    <unordered_set> <variant> <vector> <nlohmann/json.hpp>)
set(SKV_PCH_MIN_SOURCES 8)

function(_skv_pch name count)
  if(NOT SKV_PCH OR count LESS SKV_PCH_MIN_SOURCES)
    return()
  endif()
  target_precompile_headers(${name} PRIVATE ${SKV_PCH_HEADERS} ${ARGN})
endfunction()

function(skv_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  _skv_collect(srcs ${A_DIRS})
  if(NOT srcs)
    set(stub "${CMAKE_BINARY_DIR}/stubs/${name}_empty.cpp")
    file(WRITE "${stub}" "// no sources yet\n")
    set(srcs "${stub}")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  list(LENGTH srcs count)
  _skv_pch(${name} ${count})
endfunction()

# One executable from the sources of DIRS; nothing when the folders hold none yet.
# Sets SKV_MADE in the caller to whether it was made.
function(_skv_program name outdir)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  _skv_collect(srcs ${A_DIRS})
  set(SKV_MADE FALSE PARENT_SCOPE)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_compile_definitions(${name} PRIVATE SKV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             SKV_BINARY_DIR="${CMAKE_BINARY_DIR}" SKV_CONTENT_DIR="${SKV_CONTENT_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${outdir}")
  list(LENGTH srcs count)
  set(SKV_MADE TRUE PARENT_SCOPE)
  set(SKV_SOURCES ${count} PARENT_SCOPE)
endfunction()

function(skv_executable name)
  _skv_program(${name} "${CMAKE_BINARY_DIR}" ${ARGN})
endfunction()

function(skv_tests name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  _skv_program(${name} "${CMAKE_BINARY_DIR}/tests" DIRS ${A_DIRS}
               DEPS ${A_DEPS} GTest::gmock GTest::gtest_main)
  if(NOT SKV_MADE)
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  get_property(owner GLOBAL PROPERTY SKV_GAME_TESTS_PCH)
  if(SKV_PCH AND A_DEPS STREQUAL "skv_game" AND owner)
    target_precompile_headers(${name} REUSE_FROM ${owner})
  else()
    _skv_pch(${name} ${SKV_SOURCES} <gtest/gtest.h>)
    if(A_DEPS STREQUAL "skv_game" AND SKV_SOURCES GREATER_EQUAL SKV_PCH_MIN_SOURCES)
      set_property(GLOBAL PROPERTY SKV_GAME_TESTS_PCH ${name})
    endif()
  endif()
endfunction()

function(skv_bench name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  _skv_program(${name} "${CMAKE_BINARY_DIR}" DIRS ${A_DIRS}
               DEPS ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  if(SKV_MADE)
    _skv_pch(${name} ${SKV_SOURCES} <benchmark/benchmark.h>)
  endif()
endfunction()
