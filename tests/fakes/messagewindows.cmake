# Peers for the message-window tests: plain C++ programs on the core library (no Qt), so they also run as another
# user.
glim_add_fake(glimfake_msgpeer SOURCES ${CMAKE_CURRENT_LIST_DIR}/msgpeer.cpp LIBS glim_platform_core)
glim_add_fake(glimfake_rawwire SOURCES ${CMAKE_CURRENT_LIST_DIR}/rawwire.cpp LIBS glim_platform_core)
glim_fake_for(platform glimfake_msgpeer glimfake_rawwire)
