# The one rule of the code's rooms: each library module, the thumbnailer and each area of the
# application includes only its own headers and those of the rooms it stands on. An include is read
# whatever its spelling ("Stratavue/Model/X.h", <Stratavue/Model/X.h>, "../Model/X.h", "X.h") and
# resolved as the compiler does: a quoted name next to the including file first, then from the
# repository's root. Checked when the project is configured and again before a room's library is
# built (so an include added to an existing file is caught too).
#
# As a script: cmake -DKIND=area|library -DROOM=Name -DROOM_DIR=folder -DSOURCE_DIR=root
#              -DALLOWED=A,B,C -DLIBRARIES=D,E -DSTAMP=file -P <this file>

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# The room a file of the repository belongs to, or "" for a file of no room (a system header, the
# tests, a generated file): an application area is named after its folder, the OpenGL drawing
# GcodeRenderGL, any other library and the thumbnailer after their folders.
function(stratavue_room_of file source_dir result)
  set(room "")
  cmake_path(IS_PREFIX source_dir "${file}" NORMALIZE inside)
  if(inside)
    file(RELATIVE_PATH relative "${source_dir}" "${file}")
    if(relative MATCHES "^Stratavue/([A-Za-z]+)/")
      set(room ${CMAKE_MATCH_1})
    elseif(relative MATCHES "^GcodeRender/GL/")
      set(room GcodeRenderGL)
    elseif(relative MATCHES "^(Gcode[A-Za-z]+|StratavueQuickLook)/")
      set(room ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${result} "${room}" PARENT_SCOPE)
endfunction()

# The file an include line names: a quoted name that exists next to the including file is that
# file; any other name is read from the repository's root (the one include folder of the project).
function(stratavue_included_file source line source_dir result)
  string(REGEX MATCH "include[ \t]*([<\"])([^>\"]+)[>\"]" matched "${line}")
  set(name "${CMAKE_MATCH_2}")
  if(CMAKE_MATCH_1 STREQUAL "\"")
    cmake_path(GET source PARENT_PATH folder)
    cmake_path(APPEND folder "${name}" OUTPUT_VARIABLE beside)
    cmake_path(NORMAL_PATH beside)
    if(EXISTS "${beside}")
      set(${result} "${beside}" PARENT_SCOPE)
      return()
    endif()
  endif()
  cmake_path(APPEND source_dir "${name}" OUTPUT_VARIABLE from_root)
  cmake_path(NORMAL_PATH from_root)
  set(${result} "${from_root}" PARENT_SCOPE)
endfunction()

# Stops with every include of the room's folder that reaches a room other than its own, those in
# `allowed` and those in `libraries` (the libraries any area may use, left out of the message).
# `kind` ("area" or "library") names the room in the message.
function(stratavue_check_room_includes kind room room_dir source_dir allowed libraries)
  file(GLOB sources ${room_dir}/*.cpp ${room_dir}/*.h)
  set(climbs)
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${lines})
      stratavue_included_file(${source} "${line}" ${source_dir} included)
      stratavue_room_of("${included}" ${source_dir} used)
      if(used AND NOT used STREQUAL room AND NOT used IN_LIST allowed AND NOT used IN_LIST libraries)
        get_filename_component(file_name ${source} NAME)
        string(STRIP "${line}" line)
        list(APPEND climbs "  ${room}/${file_name}: ${line} (${used})")
      endif()
    endforeach()
  endforeach()
  if(climbs)
    list(JOIN climbs "\n" climbs)
    if(allowed)
      list(JOIN allowed ", " uses)
      set(uses "only ${uses}")
    else()
      set(uses "no other area")
    endif()
    if(libraries)
      string(APPEND uses " (the libraries aside)")
    endif()
    message(FATAL_ERROR "The ${kind} ${room} may include ${uses}; these includes climb above it:\n${climbs}\n"
                        "Move what both need down into a lower area, or turn the call around (an interface or a signal).")
  endif()
endfunction()

# Checks the room of the current source folder now, and again before each build of `target`.
function(stratavue_guard_room_includes target kind room allowed libraries)
  stratavue_check_room_includes(${kind} ${room} ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR} "${allowed}"
                                "${libraries}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(JOIN allowed "," allowed_argument)
  list(JOIN libraries "," libraries_argument)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes-checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DKIND=${kind} -DROOM=${room} -DROOM_DIR=${CMAKE_CURRENT_SOURCE_DIR}
            -DSOURCE_DIR=${CMAKE_SOURCE_DIR} "-DALLOWED=${allowed_argument}"
            "-DLIBRARIES=${libraries_argument}" -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/StratavueAreaIncludes.cmake
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/cmake/StratavueAreaIncludes.cmake
    COMMENT "Checking that ${room} includes only what it stands on" VERBATIM)
  add_custom_target(${target}Includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}Includes)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  string(REPLACE "," ";" allowed "${ALLOWED}")
  string(REPLACE "," ";" libraries "${LIBRARIES}")
  stratavue_check_room_includes(${KIND} ${ROOM} ${ROOM_DIR} ${SOURCE_DIR} "${allowed}" "${libraries}")
  file(TOUCH ${STAMP})
endif()
