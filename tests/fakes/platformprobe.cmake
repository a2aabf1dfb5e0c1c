# A probe for the platform tests: holds named mutexes and mappings, writes the registry hive, builds process trees,
# reports its environment and exits with chosen codes, from a separate process.
glim_add_fake(glimfake_platformprobe SOURCES ${CMAKE_CURRENT_LIST_DIR}/platformprobe.cpp LIBS glim_platform)
glim_fake_for(platform glimfake_platformprobe)
