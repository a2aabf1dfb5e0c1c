# Per-facility libraries of glim_platform; each facility appends what it needs.
# shell: reveal through the file manager's D-Bus interface, the desktop's colour scheme.
list(APPEND GLIM_PLATFORM_EXTRA_LIBS Qt6::DBus)
# trigger: the keyboard (XInput2 raw events), the foreground window and global hot keys on the X display.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GLIM_X11 REQUIRED IMPORTED_TARGET x11 xi xtst)
list(APPEND GLIM_PLATFORM_EXTRA_LIBS PkgConfig::GLIM_X11)
