#!/usr/bin/env bash
# Probe: a signal in the program's first milliseconds ends it at once and
# cleanly. Starts "velt fixtst" and "velt -listinfo" RUNS times each (default
# 50), sends SIGTERM after a random delay of 0-50 ms, and counts how each run
# ended; every run must end with exit code 143 (killed by SIGTERM) and no
# core. Runs on an X server of its own (xvfb-run), never on the desktop.
#   tools/probe_early_signal.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build-asan}" && pwd)
runs=${2:-50}
if [ -z "${VELT_PROBE_SERVER:-}" ]; then
  VELT_PROBE_SERVER=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$runs"
fi
velt=$build/velt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/fixtures/neogeo/neogeo.drv" "$work/"
ulimit -c 0
failed=0
for command in fixtst -listinfo; do
  declare -A ended=()
  for _ in $(seq "$runs"); do
    (cd "$work" && exec "$velt" $command -ignorecfg -rompath "$build/fixtures/neogeo/roms" -soundcard 0 \
       </dev/null >/dev/null 2>"$work/stderr") &
    pid=$!
    sleep "0.0$(printf '%02d' $((RANDOM % 51)))"
    kill -TERM "$pid" 2>/dev/null || true
    code=0
    wait "$pid" || code=$?
    ended[$code]=$(( ${ended[$code]:-0} + 1 ))
    if [ "$code" != 143 ]; then
      failed=1
      echo "velt $command: exit code $code; standard error:" >&2
      head -5 "$work/stderr" >&2
    fi
  done
  line="velt $command, $runs runs:"
  for code in "${!ended[@]}"; do line+=" exit $code x${ended[$code]}"; done
  echo "$line"
  unset ended
done
exit "$failed"
