# dopusfake: Directory Opus's lister and parent window, answering during the request or late.
glim_add_fake(dopusfake SOURCES ${CMAKE_CURRENT_LIST_DIR}/dopusfake.cpp ${CMAKE_CURRENT_LIST_DIR}/explorerfakecommon.h
              LIBS glim_platform Qt6::Widgets)
glim_fake_for(trigger dopusfake)
glim_fake_for(explorers dopusfake)
