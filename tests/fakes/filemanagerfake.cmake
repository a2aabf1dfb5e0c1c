# filemanagerfake: the copy-data file managers (TXMiniSkin, ThunderRT6FormDC, "explorers" JSON ones) and Everything
# 1.5's result-list child.
glim_add_fake(filemanagerfake SOURCES ${CMAKE_CURRENT_LIST_DIR}/filemanagerfake.cpp
              ${CMAKE_CURRENT_LIST_DIR}/explorerfakecommon.h LIBS glim_platform Qt6::Widgets)
glim_fake_for(trigger filemanagerfake)
glim_fake_for(explorers filemanagerfake)
