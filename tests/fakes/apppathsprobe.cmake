# apppathsprobe: a second Glim-like process for the utilities' tests of the per-user temporary folder and the
# per-process auto-delete folders.
glim_add_fake(apppathsprobe SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/apppathsprobe.cpp LIBS glim_utilities)
glim_fake_for(utilities apppathsprobe)
