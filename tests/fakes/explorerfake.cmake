# explorerfake: Explorer ("CabinetWClass") or the desktop ("Progman", --desktop) with a settable focused item.
glim_add_fake(explorerfake SOURCES ${CMAKE_CURRENT_LIST_DIR}/explorerfake.cpp
              ${CMAKE_CURRENT_LIST_DIR}/explorerfakecommon.h LIBS glim_platform Qt6::Widgets)
glim_fake_for(trigger explorerfake)
glim_fake_for(explorers explorerfake)
