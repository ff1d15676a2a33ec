# Shared compile settings and helpers for every Stratavue target.

set(STRATAVUE_FIXTURES_DIR "${CMAKE_SOURCE_DIR}/tests/fixtures" CACHE PATH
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

include(${CMAKE_CURRENT_LIST_DIR}/StratavueAreaIncludes.cmake)

# The rooms a room stands on: those named and what they stand on, each declared before it.
function(stratavue_rooms_below room below result)
  set(uses ${below})
  foreach(lower ${below})
    get_property(declared GLOBAL PROPERTY STRATAVUE_ROOM_${lower} SET)
    if(NOT declared)
      message(FATAL_ERROR "${room} stands on ${lower}, which is not declared before it.")
    endif()
    get_property(lower_uses GLOBAL PROPERTY STRATAVUE_ROOM_${lower})
    list(APPEND uses ${lower_uses})
  endforeach()
  list(REMOVE_DUPLICATES uses)
  set_property(GLOBAL PROPERTY STRATAVUE_ROOM_${room} "${uses}")
  set(${result} "${uses}" PARENT_SCOPE)
endfunction()

# Declares a module library from every source in its folder (subfolders excluded),
# with the stratavue:: alias and the shared options. It may include its own headers and those of
# the modules named in BELOW (declared before it), theirs included; any other module's or the
# application's include stops the configuration, and the build, with the file and line. Links stay
# the module's own to declare.
function(stratavue_add_module name)
  cmake_parse_arguments(ARG "" "" "BELOW" ${ARGN})
  stratavue_rooms_below(${name} "${ARG_BELOW}" uses)
  set_property(GLOBAL APPEND PROPERTY STRATAVUE_LIBRARIES ${name})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  add_library(stratavue::${name} ALIAS ${name})
  target_link_libraries(${name} PUBLIC stratavue_options)
  stratavue_guard_room_includes(${name} library ${name} "${uses}" "")
endfunction()

# Declares an application area: the static library Stratavue<NAME> (alias stratavue::Stratavue<NAME>)
# of every source in its folder but those named in EXCLUDE, linking the areas named in BELOW (declared
# before it) and LIBS.
# The area may include its own headers, those of the areas below it, theirs included, and the library
# modules; any other area's include stops the configuration, and the build, with the file and line.
function(stratavue_add_area name)
  cmake_parse_arguments(ARG "" "" "BELOW;LIBS;EXCLUDE" ${ARGN})
  stratavue_rooms_below(${name} "${ARG_BELOW}" uses)
  set(links)
  foreach(below ${ARG_BELOW})
    list(APPEND links stratavue::Stratavue${below})
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  set(target Stratavue${name})
  add_library(${target} STATIC ${sources})
  add_library(stratavue::${target} ALIAS ${target})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_link_libraries(${target} PUBLIC ${links} ${ARG_LIBS} stratavue_options)
  stratavue_qt_options(${target})
  get_property(libraries GLOBAL PROPERTY STRATAVUE_LIBRARIES)
  stratavue_guard_room_includes(${target} area ${name} "${uses}" "${libraries}")
endfunction()

# Qt targets never convert from ASCII implicitly.
function(stratavue_qt_options target)
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
endfunction()

# One GoogleTest executable per test folder: every *.cpp in it but those named in EXCLUDE,
# discovered by ctest. FILTER (a GoogleTest filter) limits which tests are discovered here, so that
# a folder can discover the rest itself with other properties.
function(stratavue_add_test name)
  cmake_parse_arguments(ARG "" "FILTER" "LIBS;PROPERTIES;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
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

# A run of a test program's tests that draw on the X server that tools/test starts (xvfb-run), as
# one ctest entry. They take the focus of its windows, so they run one at a time. Those that draw
# with OpenGL go through Mesa's GLX driver, which leaves a few allocations behind and is unloaded
# before LeakSanitizer reports, so they cannot be told apart by name in a suppression: leak checking
# is off for them (the same drawing code is leak-checked through the off-screen renderer's tests).
function(stratavue_add_x11_test program name filter)
  set(environment QT_QPA_PLATFORM=xcb)
  if(NOT "NO_OPENGL" IN_LIST ARGN)
    list(APPEND environment LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0)
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env ${environment} $<TARGET_FILE:${program}> --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" RESOURCE_LOCK xdisplay)
endfunction()
