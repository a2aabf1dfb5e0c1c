# The preview window (borderless/), its shell, the window manager, and the main window's minimal host with its
# options record.
list(APPEND GLIM_UI_FOLDERS borderless)
foreach(unit wndmanager mainwndshell mainwnd wndoptions)
  list(APPEND GLIM_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${unit}.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${unit}.h)
endforeach()
list(APPEND GLIM_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/viewevent.h)
list(APPEND GLIM_UI_LIBS glim_platform glim_settings glim_core Qt6::DBus)
