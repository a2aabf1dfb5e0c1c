# fakefilemanager: answers org.freedesktop.FileManager1.ShowItems on the session bus (the utilities' reveal tests).
glim_add_fake(fakefilemanager SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fakefilemanager.cpp LIBS Qt6::Core Qt6::DBus)
glim_fake_for(utilities fakefilemanager)
