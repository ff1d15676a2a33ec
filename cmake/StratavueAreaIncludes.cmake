# The one rule of the application's areas: an area includes only its own headers and those of
# the areas it stands on. Checked when the project is configured and again before an area's
# library is built (so an include added to an existing file is caught too).
#
# As a script: cmake -DAREA=Name -DAREA_DIR=folder -DALLOWED=A,B,C -DSTAMP=file -P <this file>

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

function(stratavue_check_area_includes area area_dir allowed)
  file(GLOB sources ${area_dir}/*.cpp ${area_dir}/*.h)
  set(climbs)
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"Stratavue/[A-Za-z]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^.*\"Stratavue/([A-Za-z]+)/.*$" "\\1" used "${line}")
      if(NOT used STREQUAL area AND NOT used IN_LIST allowed)
        get_filename_component(file_name ${source} NAME)
        string(STRIP "${line}" line)
        list(APPEND climbs "  ${area}/${file_name}: ${line}")
      endif()
    endforeach()
  endforeach()
  if(climbs)
    list(JOIN climbs "\n" climbs)
    if(allowed)
      list(JOIN allowed ", " uses)
    else()
      set(uses "no other area")
    endif()
    message(FATAL_ERROR "The area ${area} may include only ${uses}; these includes climb above it:\n${climbs}\n"
                        "Move what both need down into a lower area, or turn the call around (an interface or a signal).")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  string(REPLACE "," ";" allowed "${ALLOWED}")
  stratavue_check_area_includes(${AREA} ${AREA_DIR} "${allowed}")
  file(TOUCH ${STAMP})
endif()
