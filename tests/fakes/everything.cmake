# glimfake_everything: the file-search tool's window and result list of a 64-bit or 32-bit program.
glim_add_fake(glimfake_everything SOURCES ${CMAKE_CURRENT_LIST_DIR}/everything.cpp ${CMAKE_CURRENT_LIST_DIR}/hookfake.h
              LIBS glim_hookresponder Qt6::Widgets)
glim_fake_for(hook glimfake_everything)
