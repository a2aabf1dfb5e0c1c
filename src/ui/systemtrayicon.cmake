# The tray icon and the about dialog.
list(APPEND GLIM_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/systemtrayicon.cpp ${CMAKE_CURRENT_SOURCE_DIR}/systemtrayicon.h
     ${CMAKE_CURRENT_SOURCE_DIR}/aboutdlg.cpp ${CMAKE_CURRENT_SOURCE_DIR}/aboutdlg.h)
