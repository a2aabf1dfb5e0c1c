# The control bar, the inspector button, and the first form of the property inspector (controller and property page)
# that the main window hosts.
list(APPEND GLIM_UI_FOLDERS inspector)
foreach(unit controlbar inspectorbutton)
  list(APPEND GLIM_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${unit}.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${unit}.h)
endforeach()
