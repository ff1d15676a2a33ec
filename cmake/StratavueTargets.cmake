# Shared compile settings and helpers for every Stratavue target.

set(STRATAVUE_FIXTURES_DIR "${CMAKE_SOURCE_DIR}/../shared/fixtures" CACHE PATH
    "Folder of real slicer output used by the tests")

add_library(stratavue_options INTERFACE)
target_compile_options(stratavue_options INTERFACE -Wall -Wextra -Wpedantic
  -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual -Wformat=2)
if(STRATAVUE_WARNINGS_AS_ERRORS)
  target_compile_options(stratavue_options INTERFACE -Werror)
endif()
if(STRATAVUE_SANITIZE)
  target_compile_options(stratavue_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(stratavue_options INTERFACE -fsanitize=address,undefined)
endif()
target_include_directories(stratavue_options INTERFACE ${CMAKE_SOURCE_DIR})
target_compile_definitions(stratavue_options INTERFACE GLM_FORCE_CXX17 GLM_ENABLE_EXPERIMENTAL)

# Declares a module library from every source in its folder (subfolders excluded),
# with the stratavue:: alias and the shared options.
function(stratavue_add_module name)
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  add_library(stratavue::${name} ALIAS ${name})
  target_link_libraries(${name} PUBLIC stratavue_options)
endfunction()

# Qt targets never convert from ASCII implicitly.
function(stratavue_qt_options target)
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
endfunction()

# One GoogleTest executable per test folder: every *.cpp in it, discovered by ctest. FILTER (a
# GoogleTest filter) limits which tests are discovered here, so that a folder can discover the
# rest itself with other properties.
function(stratavue_add_test name)
  cmake_parse_arguments(ARG "" "FILTER" "LIBS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main stratavue_options)
  target_compile_definitions(${name} PRIVATE
    STRATAVUE_FIXTURES_DIR="${STRATAVUE_FIXTURES_DIR}"
    STRATAVUE_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    STRATAVUE_ARTIFACTS_DIR="${CMAKE_BINARY_DIR}/test-artifacts")
  set(filter)
  if(ARG_FILTER)
    set(filter TEST_FILTER ${ARG_FILTER})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${filter} PROPERTIES ${ARG_PROPERTIES})
endfunction()
