# Run at build time (cmake -P): fails when a file of a window folder or of
# the program's main folder or a document includes a header of the data layer. Windows
# reach a school through the school session of src/lateness only.
file(GLOB_RECURSE sources
  "${SOURCE_DIR}/main_screen/*" "${SOURCE_DIR}/report/*" "${SOURCE_DIR}/summary/*"
  "${SOURCE_DIR}/gate/*" "${SOURCE_DIR}/charts/*" "${SOURCE_DIR}/cards/*" "${SOURCE_DIR}/app/*"
  "${SOURCE_DIR}/change_log/*" "${SOURCE_DIR}/calendar_window/*" "${SOURCE_DIR}/roster_window/*"
  "${SOURCE_DIR}/start_window/*" "${SOURCE_DIR}/documents/*" "${SOURCE_DIR}/notices_window/*")
set(offenders "")
foreach(source IN LISTS sources)
  if(source MATCHES "\\.(cpp|h)$")
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]data/")
    if(lines)
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
      list(APPEND offenders "${shown}")
    endif()
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "These files include a data-layer header; use the school session "
                      "(lateness/school_session.h) instead:\n  ${listed}")
endif()
file(WRITE "${STAMP}" "")
