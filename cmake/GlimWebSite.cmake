# The host of the project's web site (download page, help pages, what's new, bug report, release notes): a bare host
# name, always reached over https; empty when the build names no web site (its links and help buttons are then left
# out). Every product address comes from here or from a setting: the generated header is the one place it is compiled
# in.
set(GLIM_WEB_HOST "tovak.org" CACHE STRING "Host name of the project's web site; empty: none")
if(NOT GLIM_WEB_HOST STREQUAL "" AND NOT GLIM_WEB_HOST MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$")
  message(FATAL_ERROR "GLIM_WEB_HOST must be a bare host name (no scheme, path or port): ${GLIM_WEB_HOST}")
endif()
set(GLIM_SITE_URL "")
if(NOT GLIM_WEB_HOST STREQUAL "")
  set(GLIM_SITE_URL "https://${GLIM_WEB_HOST}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/glimwebsite.h.in ${CMAKE_BINARY_DIR}/generated/glimwebsite.h @ONLY)
