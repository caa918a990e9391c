#!/usr/bin/env bash
# What the program costs the machine while it runs the test cartridge at the
# game's speed (60 frames per second) in a real window, under an Xvfb server
# of its own: CPU time (user + system, from /proc) per second of wall time
# over SECONDS of wall time, in three cases:
#   silent   the game running, its sound rendered into the silent device
#   nosound  the game running with sound off ("-soundcard 0")
#   keywait  the game-information screen waiting for a key
# Each case starts the program afresh and lets it settle for a few seconds
# (the audio output measures the device's rate at start) before measuring.
# The machine's load average is printed before and after: the figures are
# only as good as the machine is quiet.
#
# Usage: tools/measure_cpu_use.sh [BUILD_DIR [SECONDS [CASE...]]]
#   BUILD_DIR  a build with the program and the test cartridge (default
#              build; `./setup.sh` makes it, or `ninja -C DIR velt
#              velt_neogeo_fixtures`)
#   SECONDS    the measured stretch per case (default 30)
#   CASE       silent, nosound, keywait (default all three)
# Needs xvfb-run and xdotool.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
seconds=${2:-30}
shift $(( $# < 2 ? $# : 2 ))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(silent nosound keywait)

if [ -z "${VELT_MEASURE_DISPLAY:-}" ]; then
  exec env VELT_MEASURE_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$seconds" "${cases[@]}"
fi

velt=$build/velt
roms=$build/fixtures/neogeo/roms
for needed in "$velt" "$roms" "$build/fixtures/neogeo/neogeo.drv"; do
  [ -e "$needed" ] || { echo "missing: $needed" >&2; exit 1; }
done
ticks_per_second=$(getconf CLK_TCK)
work=$(mktemp -d)
pid=
finish() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT

# User plus system time of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Holds a key for a few frames, so that a once-a-frame poll sees it.
press() {
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
  sleep 0.15
}

window_wait() {
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '.*' 2>/dev/null | head -n 1 || true)
    if [ -n "$window" ]; then
      xdotool windowfocus --sync "$window" 2>/dev/null || true
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

measure() {
  local name=$1 sound
  case $name in
    silent) sound=2 ;;
    nosound | keywait) sound=0 ;;
    *) echo "unknown case: $name" >&2; return 1 ;;
  esac
  local run=$work/$name
  mkdir -p "$run/HI"
  cp "$build/fixtures/neogeo/neogeo.drv" "$run/"
  (cd "$run" && exec "$velt" fixtst -ignorecfg -rompath "$roms" -soundcard "$sound" -samplerate 22050 \
      -nojoy >"$run/output.txt" 2>&1) &
  pid=$!
  if ! window_wait; then
    echo "$name: no game window; the program said:" >&2
    cat "$run/output.txt" >&2
    return 1
  fi
  sleep 2
  [ "$name" = keywait ] || press space   # past the game-information screen
  sleep 2
  local t0 c0 t1 c1
  t0=$(date +%s.%N)
  c0=$(cpu_ticks "$pid")
  sleep "$seconds"
  c1=$(cpu_ticks "$pid")
  t1=$(date +%s.%N)
  awk -v n="$name" -v c="$((c1 - c0))" -v hz="$ticks_per_second" -v t0="$t0" -v t1="$t1" \
    'BEGIN { printf "%-8s %6.2f %% of one core (%.2f s of CPU over %.1f s)\n", n, 100 * c / hz / (t1 - t0), c / hz, t1 - t0 }'
  for _ in $(seq 20); do
    kill -0 "$pid" 2>/dev/null || break
    press Escape
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
for name in "${cases[@]}"; do measure "$name"; done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
