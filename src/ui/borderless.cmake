# The preview window (borderless/) and the window manager.
list(APPEND GLIM_UI_FOLDERS borderless)
list(APPEND GLIM_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wndmanager.cpp ${CMAKE_CURRENT_SOURCE_DIR}/wndmanager.h)
list(APPEND GLIM_UI_LIBS glim_platform)
