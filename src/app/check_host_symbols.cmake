# Run at build time (cmake -P): fails when the charts module calls a
# function of the program that the program does not export to it
# (charts_host.list), which would otherwise be found only when a clerk
# first opens the charts.
execute_process(COMMAND nm -D -C --undefined-only ${MODULE} OUTPUT_VARIABLE wanted RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm cannot read ${MODULE}")
endif()
execute_process(COMMAND nm -D -C --defined-only ${PROGRAM} OUTPUT_VARIABLE given RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm cannot read ${PROGRAM}")
endif()
string(REPLACE "\n" ";" wanted "${wanted}")
set(missing "")
foreach(line IN LISTS wanted)
  if(line MATCHES "U (tardel::.*)$")
    set(name "${CMAKE_MATCH_1}")
    string(FIND "${given}" " ${name}\n" at)
    if(at EQUAL -1)
      list(APPEND missing "${name}")
    endif()
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " listed)
  message(FATAL_ERROR "The charts module calls functions the program does not export; add them to "
                      "src/app/charts_host.list:\n  ${listed}")
endif()
file(WRITE "${STAMP}" "")
