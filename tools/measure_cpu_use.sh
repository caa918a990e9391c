#!/usr/bin/env bash
# What the program costs the machine while it runs the test cartridge at the
# game's speed (60 frames per second) in a real window, under an Xvfb server
# of its own: CPU time (user + system, from /proc) per second of wall time
# over SECONDS of wall time, in three cases:
#   silent   the game running, its sound rendered into the silent device
#   nosound  the game running with sound off ("-soundcard 0")
#   keywait  the game-information screen waiting for a key
# Each case starts the program afresh in an empty folder, so it shows what a
# first run shows: the notice (passed by typing O, K), the credits page and
# the game-information screen (passed by a key each). Every key must change
# the picture; a game case then makes a quick-save (F6) and finds it on disk
# before the measured stretch and again after it, so the stretch was spent in
# the game. The keywait case measures at the information screen, checks that
# the picture stayed as it was, and then passes it and quick-saves: one key
# before the game, that is the information screen. Any check that fails
# stops the script with the reason and keeps the run's folder (the program's
# output and the last screenshot) for a look.
# The figures are given for the whole process and for each of its threads:
# the main thread is the program's own; it starts no other, so the rest are
# the libraries' (under X11 the window library keeps one for its input).
# The machine's load average is printed before and after: the figures are
# only as good as the machine is quiet.
#
# Usage: tools/measure_cpu_use.sh [BUILD_DIR [SECONDS [CASE...]]]
#   BUILD_DIR  a build with the program and the test cartridge (default
#              build; `./setup.sh` makes it, or `ninja -C DIR velt
#              velt_neogeo_fixtures`)
#   SECONDS    the measured stretch per case (default 30)
#   CASE       silent, nosound, keywait (default all three)
# Needs xvfb-run, xdotool, xwd and ImageMagick's convert.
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
for tool in xdotool xwd convert; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
ticks_per_second=$(getconf CLK_TCK)
work=$(mktemp -d)
pid=
run=
keep=
finish() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  if [ -n "$keep" ]; then echo "the run's folder is kept: $keep" >&2; else rm -rf "$work"; fi
}
trap finish EXIT

# Stops the script: the reason, what the program said, and its folder kept.
fail() {
  echo "$name: $*" >&2
  if [ -n "$run" ]; then
    echo "the program said:" >&2
    cat "$run/output.txt" >&2
    echo >&2
    xwd -root -silent 2>/dev/null | convert xwd:- "$run/screen.png" 2>/dev/null || true
    keep=$run
  fi
  exit 1
}

# User plus system time in clock ticks, from a stat file of /proc (the name
# in parentheses may hold spaces: the fields are counted after it).
# Prints nothing once the process or thread has gone.
stat_ticks() { { sed 's/.*) //' "$1" 2>/dev/null || true; } | awk '{ print $12 + $13 }'; }

# Whether the program still runs (an ended one stays a zombie until waited for).
running() {
  local state
  state=$({ sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null || true; } | cut -d' ' -f1)
  [ -n "$state" ] && [ "$state" != Z ]
}

# "TID TICKS" for each thread of the program.
thread_ticks() {
  local task
  for task in /proc/"$pid"/task/*; do
    local ticks
    ticks=$(stat_ticks "$task/stat") && [ -n "$ticks" ] && echo "${task##*/} $ticks"
  done
  return 0
}

# Holds a key for a few frames, so that a once-a-frame poll sees it.
press() {
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
  sleep 0.15
}

# The picture on the screen: its pixels' digest and whether anything light
# is drawn (a wiped screen between two pages is all dark).
screen_look() { xwd -root -silent | convert xwd:- -format '%# %[fx:maxima > 0.5]' info:; }

# Waits (up to about 10 s) until the picture differs from OLD, shows
# something and, with "settled", stays so for a moment; prints its digest.
screen_new() {
  local old=$1 settled=${2:-} look digest light last=
  for _ in $(seq 40); do
    running || return 1
    look=$(screen_look)
    digest=${look% *}
    light=${look#* }
    if [ "$digest" != "$old" ] && [ "$light" = 1 ]; then
      if [ -z "$settled" ] || [ "$digest" = "$last" ]; then
        echo "$digest"
        return 0
      fi
      last=$digest
    else
      last=
    fi
    sleep 0.25
  done
  return 1
}

window_wait() {
  local window
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^velt$' 2>/dev/null | head -n 1 || true)
    if [ -n "$window" ]; then
      xdotool windowfocus --sync "$window" 2>/dev/null || true
      return 0
    fi
    running || return 1
    sleep 0.2
  done
  return 1
}

# Makes a quick-save of slot 0 and waits for its file.
quick_save() {
  local file=$run/sta/fixtst.0
  rm -f "$file"
  press F6
  for _ in $(seq 20); do
    [ -s "$file" ] && return 0
    sleep 0.1
  done
  return 1
}

# One line of figures: a name, ticks over the measured wall time.
figure() {
  awk -v n="$1" -v what="$2" -v c="$3" -v hz="$ticks_per_second" -v t="$4" \
    'BEGIN { printf "%-8s %-40s %6.2f %% of one core (%.2f s of CPU over %.1f s)\n", n, what, 100 * c / hz / t, c / hz, t }'
}

measure() {
  name=$1
  local sound
  case $name in
    silent) sound=2 ;;
    nosound | keywait) sound=0 ;;
    *) echo "unknown case: $name" >&2; return 1 ;;
  esac
  run=$work/$name
  mkdir -p "$run/HI"
  cp "$build/fixtures/neogeo/neogeo.drv" "$run/"
  (cd "$run" && exec "$velt" fixtst -ignorecfg -rompath "$roms" -soundcard "$sound" -samplerate 22050 \
      -nojoy >"$run/output.txt" 2>&1) &
  pid=$!
  window_wait || fail "no game window"

  local notice credits info
  notice=$(screen_new none settled) || fail "the first-run notice never showed"
  press o
  press k
  credits=$(screen_new "$notice" settled) || fail "O, K did not pass the notice"
  press space
  info=$(screen_new "$credits" settled) || fail "a key did not pass the credits page"
  if [ "$name" != keywait ]; then
    press space
    screen_new "$info" >/dev/null || fail "a key did not pass the game-information screen"
    quick_save || fail "no quick-save made in the game (F6): the game is not running"
  fi
  sleep 2

  local t0 t1 c0 c1 wall tid
  local -A start_ticks=() end_ticks=()
  t0=$(date +%s.%N)
  c0=$(stat_ticks "/proc/$pid/stat")
  while read -r tid ticks; do start_ticks[$tid]=$ticks; done < <(thread_ticks)
  sleep "$seconds"
  while read -r tid ticks; do end_ticks[$tid]=$ticks; done < <(thread_ticks)
  c1=$(stat_ticks "/proc/$pid/stat")
  t1=$(date +%s.%N)
  running || fail "the program ended during the measured stretch"

  if [ "$name" = keywait ]; then
    [ "$(screen_look)" = "$info 1" ] || fail "the game-information screen did not stay as it was"
    press space
    screen_new "$info" >/dev/null || fail "a key did not pass the game-information screen"
    quick_save || fail "no quick-save after the information screen: it was not the one measured"
  else
    quick_save || fail "no quick-save after the measured stretch: the game no longer runs"
  fi

  wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  figure "$name" "whole process" "$((c1 - c0))" "$wall"
  figure "$name" "main thread $pid (the program's own)" "$(( ${end_ticks[$pid]:-0} - ${start_ticks[$pid]:-0} ))" "$wall"
  for tid in $(printf '%s\n' "${!end_ticks[@]}" | sort -n); do
    [ "$tid" = "$pid" ] && continue
    figure "$name" "other thread $tid ($(cat "/proc/$pid/task/$tid/comm" 2>/dev/null || echo gone))" \
      "$(( end_ticks[$tid] - ${start_ticks[$tid]:-0} ))" "$wall"
  done

  for _ in $(seq 20); do
    running || break
    press Escape
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  run=
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
echo "(the main thread is the program's own; it starts no other, so the others are the libraries')"
for name in "${cases[@]}"; do measure "$name"; done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
