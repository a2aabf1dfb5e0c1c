# The text viewer's large-file engine: line index, line decoding, chunk search and the pure arithmetic of the
# chunked view, and the widgets: the text viewer, its two views, panels, viewport, sidebars and minimap.
set(GLIM_TEXT_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB glim_viewers_text_sources CONFIGURE_DEPENDS
     ${GLIM_TEXT_DIR}/*.cpp ${GLIM_TEXT_DIR}/*.h
     ${GLIM_TEXT_DIR}/ChunkView/*.cpp ${GLIM_TEXT_DIR}/ChunkView/*.h ${GLIM_TEXT_DIR}/ChunkView/*.ui
     ${GLIM_TEXT_DIR}/FeaturedView/*.cpp ${GLIM_TEXT_DIR}/FeaturedView/*.h)
# The syntax repository and the checks of custom definitions need nothing but the syntax engine, so the viewer
# registry and the coordinator below the viewers can reach them.
set(glim_text_highlighting_sources
    ${GLIM_TEXT_DIR}/highlightingrepository.cpp ${GLIM_TEXT_DIR}/highlightingrepository.h
    ${GLIM_TEXT_DIR}/customsyntaxdefinitions.cpp ${GLIM_TEXT_DIR}/customsyntaxdefinitions.h)
list(REMOVE_ITEM glim_viewers_text_sources ${glim_text_highlighting_sources})
glim_add_library(glim_text_highlighting SOURCES ${glim_text_highlighting_sources} PUBLIC_LIBS glim_syntax Qt6::Core)
glim_add_library(glim_viewers_text SOURCES ${glim_viewers_text_sources}
                 PUBLIC_LIBS glim_core glim_ui glim_settings glim_text_highlighting glim_syntax glim_app glim_utilities
                             glim_external_iconv glim_platform Qt6::Widgets Qt6::Xml)
# The scanners are written for SSE2, which every x86-64 processor has.
target_compile_options(glim_viewers_text PRIVATE -msse2)
