# Fails when code under src/ or in the programs Glim and GlimViewer (glim/, glimviewer/) logs around the categories: a new per-file log macro ("#define X_ERROR", "X_LOG",
# "X_WARN" ...) outside the error-line header and the area log headers (<area>log.h), or a plain qDebug(),
# qInfo(), qWarning() or qCritical() outside the code that routes Qt's messages, or an error line written by hand
# ("ERROR" << __LINE__ outside the error-line header) instead of through GLIM_ERROR. Run as
#   cmake -DROOT=<source root> -P scripts/check-log-macros.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# Files that may define log macros or use Qt's plain message functions.
set(allowed_macros src/utilities/errorlog.h)
# The platform core's own log lines are handed to Qt as they come.
set(allowed_plain src/platform/qtmessagewindow.cpp)

set(macro_define "^[ \t]*#[ \t]*define[ \t]+[A-Za-z0-9_]*_(ERROR|LOG|WARN)")
set(plain_call "(^|[^A-Za-z0-9_])q(Debug|Info|Warning|Critical)[ \t]*\\(")
set(hand_error "\"ERROR\"[ \t]*<<[ \t]*__LINE__")

file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/src/*.h" "${ROOT}/src/*.cpp" "${ROOT}/src/*.hpp" "${ROOT}/src/*.cc"
     "${ROOT}/glim/*.h" "${ROOT}/glim/*.cpp" "${ROOT}/glimviewer/*.h" "${ROOT}/glimviewer/*.cpp")
list(SORT files)
set(offences 0)
foreach(rel IN LISTS files)
  get_filename_component(name "${rel}" NAME)
  if(NOT rel IN_LIST allowed_macros AND NOT name MATCHES "log(_p)?\\.h$")
    file(STRINGS "${ROOT}/${rel}" hits REGEX "${macro_define}")
    foreach(line IN LISTS hits)
      string(STRIP "${line}" line)
      message("${rel}: per-file log macro: ${line}")
      math(EXPR offences "${offences} + 1")
    endforeach()
  endif()
  if(NOT rel IN_LIST allowed_plain)
    file(STRINGS "${ROOT}/${rel}" hits REGEX "${plain_call}")
    foreach(line IN LISTS hits)
      string(STRIP "${line}" line)
      message("${rel}: log line without a category: ${line}")
      math(EXPR offences "${offences} + 1")
    endforeach()
  endif()
  if(NOT rel IN_LIST allowed_macros)
    file(STRINGS "${ROOT}/${rel}" hits REGEX "${hand_error}")
    foreach(line IN LISTS hits)
      string(STRIP "${line}" line)
      message("${rel}: error line by hand: ${line}")
      math(EXPR offences "${offences} + 1")
    endforeach()
  endif()
endforeach()
list(LENGTH files count)
if(offences GREATER 0)
  message(FATAL_ERROR "${offences} log line(s) or macro(s) outside the categories; log through the area's category "
                      "(qCDebug/qCInfo/qCWarning(lcX)) and GLIM_ERROR(lcX)")
endif()
message(STATUS "${count} files checked, every log line goes through a category")
