# The text viewer's large-file engine: line index, line decoding, chunk search and the pure arithmetic of the
# chunked view, and the widgets: the text viewer, its two views, panels, viewport, sidebars and minimap.
set(GLIM_TEXT_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB glim_viewers_text_sources CONFIGURE_DEPENDS
     ${GLIM_TEXT_DIR}/*.cpp ${GLIM_TEXT_DIR}/*.h
     ${GLIM_TEXT_DIR}/ChunkView/*.cpp ${GLIM_TEXT_DIR}/ChunkView/*.h ${GLIM_TEXT_DIR}/ChunkView/*.ui
     ${GLIM_TEXT_DIR}/FeaturedView/*.cpp ${GLIM_TEXT_DIR}/FeaturedView/*.h)
glim_add_library(glim_viewers_text SOURCES ${glim_viewers_text_sources}
                 PUBLIC_LIBS glim_core glim_ui glim_settings glim_syntax glim_app glim_utilities glim_external_iconv
                             glim_platform Qt6::Widgets)
# The scanners are written for SSE2, which every x86-64 processor has.
target_compile_options(glim_viewers_text PRIVATE -msse2)
