# Precompiled headers: the Qt and standard headers most sources include, parsed once for all libraries and once for
# all programs (tests, benchmarks, fakes, fuzz drivers) instead of in every source file. Libraries (-fPIC) and
# programs (-fPIE) get separate ones, as GCC wants the same code model where a precompiled header is made and used.
option(GLIM_PCH "Precompile the common Qt and standard headers" ON)

# Only headers whose content no -D of ours or Qt's per-module QT_*_LIB changes (GCC rejects a precompiled header
# when a macro it tested differs), so one file serves every target; QtTest is left out for that reason.
set(GLIM_PCH_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map> <memory>
    <mutex> <optional> <string> <utility> <vector>
    <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDateTime> <QtCore/QDebug> <QtCore/QDir>
    <QtCore/QElapsedTimer> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QHash> <QtCore/QJsonArray>
    <QtCore/QJsonDocument> <QtCore/QJsonObject> <QtCore/QList> <QtCore/QLoggingCategory> <QtCore/QMap>
    <QtCore/QObject> <QtCore/QPointer> <QtCore/QProcess> <QtCore/QRegularExpression> <QtCore/QSet>
    <QtCore/QStandardPaths> <QtCore/QString> <QtCore/QStringList> <QtCore/QTemporaryDir> <QtCore/QThread>
    <QtCore/QTimer> <QtCore/QUrl> <QtCore/QVariant>
    <QtGui/QColor> <QtGui/QFont> <QtGui/QGuiApplication> <QtGui/QImage> <QtGui/QKeyEvent> <QtGui/QPainter>
    <QtGui/QPixmap> <QtGui/QScreen>
    <QtWidgets/QApplication> <QtWidgets/QHBoxLayout> <QtWidgets/QLabel> <QtWidgets/QScrollBar>
    <QtWidgets/QVBoxLayout> <QtWidgets/QWidget>)

if(GLIM_PCH AND GLIM_CCACHE)
  # ccache can only reuse results of sources compiled against a precompiled header with these relaxed checks.
  set(CMAKE_CXX_COMPILER_LAUNCHER env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${GLIM_CCACHE})
endif()
if(GLIM_PCH)
  set(pch_main ${CMAKE_BINARY_DIR}/generated/glim_pch_main.cpp)
  if(NOT EXISTS ${pch_main})
    file(WRITE ${pch_main} "int main() { return 0; }\n")
  endif()
  # Hosts: their only job is to own the two precompiled headers the other targets reuse.
  add_library(glim_pch_lib STATIC ${pch_main})
  add_executable(glim_pch_exe ${pch_main})
  foreach(host glim_pch_lib glim_pch_exe)
    # GCC refuses a precompiled header when a macro defined while making it is not defined where it is used: the
    # hosts define no more than Qt Core's QT_CORE_LIB and QT_NO_DEBUG, which every user gets too.
    target_link_libraries(${host} PRIVATE Qt6::Core)
    # Some pkg-config packages (mpv, ffmpeg) add _REENTRANT, which the C library headers test; define it everywhere
    # (a no-op beside g++'s own _GNU_SOURCE) so that their users keep the precompiled header.
    target_compile_definitions(${host} PRIVATE _REENTRANT)
    target_include_directories(${host} PRIVATE $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>
                               $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>)
    set_target_properties(${host} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_precompile_headers(${host} PRIVATE ${GLIM_PCH_HEADERS})
  endforeach()
  set_target_properties(glim_pch_exe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
endif()

# glim_use_pch(<target>): the shared precompiled header that fits the target's kind. A source that must include
# something before Qt (GLib's headers, whose "signals" field Qt's keyword macro breaks) sets SKIP_PRECOMPILE_HEADERS.
function(glim_use_pch target)
  if(NOT GLIM_PCH)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(host glim_pch_exe)
  else()
    set(host glim_pch_lib)
  endif()
  # The headers must be reachable even where the target does not use Qt Widgets, for GCC to check them.
  target_link_libraries(${target} PRIVATE Qt6::Core)
  target_compile_definitions(${target} PRIVATE _REENTRANT)
  target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>
                             $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>)
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()
