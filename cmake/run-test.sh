#!/usr/bin/env bash
# Runs one test program in a private environment: its own HOME, XDG folders, TMPDIR, emulation root and runtime folder.
set -u
here=$(cd "$(dirname "$0")" && pwd)
gui=0
desktop=0
if [ "${1:-}" = "--gui" ]; then gui=1; shift; fi
# A desktop session: a session bus of the test's own around the display (the accessibility bus starts on it).
if [ "${1:-}" = "--desktop" ]; then gui=1; desktop=1; shift; fi

root=$(mktemp -d "${GLIM_TEST_ROOT:-/tmp}/glimtest.XXXXXX")
mkdir -p "$root"/{home,config,data,cache,state,xdgrun,tmp,emu}
chmod 700 "$root" "$root/xdgrun"
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache"
export XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/xdgrun"
export TMPDIR="$root/tmp" GLIM_EMU_ROOT="$root/emu" GLIM_RUNTIME_DIR="$root/run"
export GLIM_TEST_ROOT_DIR="$root"
export QTWEBENGINE_DISABLE_SANDBOX=1
# A test that crashes ends there: Qt Test's stack dump attaches gdb, which on the CI machine hung until the test's
# time-out and printed nothing.
export QTEST_DISABLE_STACK_DUMP=1
unset GLIM_EMU_ELEVATED GLIM_EMU_ELEVATION

if [ $desktop -eq 1 ]; then
  export QT_QPA_PLATFORM=xcb
  unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
  dbus-run-session -- "$here/with-xvfb.sh" -- "$@"
  rc=$?
elif [ $gui -eq 1 ]; then
  export QT_QPA_PLATFORM=xcb
  "$here/with-xvfb.sh" -- "$@"
  rc=$?
else
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
  "$@"
  rc=$?
fi
if [ $rc -eq 0 ] || [ -n "${CI:-}" ]; then
  rm -rf "$root"
else
  echo "run-test: environment kept at $root" >&2
fi
exit $rc
