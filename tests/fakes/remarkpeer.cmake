# remarkpeer: a second process that reads and writes remarks through the remarks library (the utilities' tests).
glim_add_fake(remarkpeer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/remarkpeer.cpp LIBS Qt6::Core)
glim_fake_for(utilities remarkpeer glim_remarks)
