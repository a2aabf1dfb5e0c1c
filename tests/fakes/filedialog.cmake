# glimfake_filedialog: a common file dialog of a 64-bit or 32-bit program, read by the hook library.
glim_add_fake(glimfake_filedialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/filedialog.cpp ${CMAKE_CURRENT_LIST_DIR}/hookfake.h
              LIBS glim_hookresponder Qt6::Widgets)
glim_fake_for(hook glimfake_filedialog)
