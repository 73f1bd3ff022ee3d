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
                             SKV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${outdir}")
  set(SKV_MADE TRUE PARENT_SCOPE)
endfunction()

function(skv_executable name)
  _skv_program(${name} "${CMAKE_BINARY_DIR}" ${ARGN})
endfunction()

function(skv_tests name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  _skv_program(${name} "${CMAKE_BINARY_DIR}/tests" DIRS ${A_DIRS}
               DEPS ${A_DEPS} GTest::gmock GTest::gtest_main)
  if(SKV_MADE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endif()
endfunction()

function(skv_bench name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  _skv_program(${name} "${CMAKE_BINARY_DIR}" DIRS ${A_DIRS}
               DEPS ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
