#!/usr/bin/env bash
# Runs a command on an X server of its own: with-xvfb.sh [SCREEN] -- COMMAND...  (SCREEN: WxHxD, 1920x1080x24 unless
# given). The server takes the first free display number itself (-displayfd), so servers started at the same moment
# by tests running side by side never pick the same one, as xvfb-run -a can.
set -u
screen=1920x1080x24
if [ "${1:-}" != "--" ]; then screen=$1; shift; fi
[ "${1:-}" = "--" ] && shift

dir=$(mktemp -d "${GLIM_TEST_ROOT_DIR:-${TMPDIR:-/tmp}}/xvfb.XXXXXX")
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" >"$dir/log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$dir"; exit 143' TERM INT HUP
number=
# The number is written once the server accepts connections.
for _ in $(seq 600); do
  if [ "$(wc -l <"$dir/display")" -ge 1 ]; then
    number=$(tr -dc 0-9 <"$dir/display")
    break
  fi
  kill -0 $server 2>/dev/null || break
  sleep 0.05
done
if [ -z "$number" ]; then
  echo "with-xvfb: the X server did not start:" >&2
  cat "$dir/log" >&2
  kill $server 2>/dev/null
  rm -rf "$dir"
  exit 1
fi
DISPLAY=":$number" "$@"
rc=$?
kill $server 2>/dev/null
wait $server 2>/dev/null
rm -rf "$dir"
exit $rc
