# Per-facility libraries of glim_platform; each facility appends what it needs.
# shell: reveal through the file manager's D-Bus interface, the desktop's colour scheme.
list(APPEND GLIM_PLATFORM_EXTRA_LIBS Qt6::DBus)
