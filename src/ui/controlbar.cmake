# The control bar, the inspector button, and the property inspector's controller and property window, which show the
# document model and card widgets of the unknown-file viewer family.
list(APPEND GLIM_UI_FOLDERS inspector)
list(APPEND GLIM_UI_LIBS glim_viewer_unknown)
foreach(unit controlbar inspectorbutton)
  list(APPEND GLIM_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${unit}.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${unit}.h)
endforeach()
