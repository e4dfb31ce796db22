#!/usr/bin/env bash
# The meter's footprint beside xosview, a long-standing X11 meter: both run on
# the same (virtual) display for a minute, then one table shows, for each,
# resident and proportional memory, private dirty memory, the CPU time used
# and the time from start to its window being mapped. Nothing is asserted:
# the table is the figure.
#
# Usage: scripts/footprint.sh [METER_EXECUTABLE [SECONDS]]
# (default build/bin/varevir and 60 s). A virtual display is started when
# DISPLAY is not set. The meter is never clicked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
meter=$(realpath "${1:-$root/build/bin/varevir}")
seconds=${2:-60}
[ -x "$meter" ] || { echo "No meter at $meter: build it first" >&2; exit 1; }

. "$root/scripts/deps.sh"
# xosview draws with the core X fonts of xfonts-base.
ensure_packages xosview xfonts-base x11-utils xvfb xauth
ensure_display
# A program run straight after it was linked would show its own file's
# pages, not yet written back, as private dirty memory.
sync

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

# Top-level windows being mapped on the display, one line each, as they happen.
coproc XEV { exec xev -root -event substructure; }
pids+=("$XEV_PID")
sleep 0.5

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# start NAME COMMAND...: starts COMMAND, waits for its first window to be
# mapped, and sets NAME_pid and NAME_map_ms.
start() {
  local name=$1 line t0 pid
  shift
  t0=$(now_ms)
  "$@" >/dev/null 2>&1 &
  pid=$!
  pids+=("$pid")
  while IFS= read -r -t 30 line <&"${XEV[0]}"; do
    [[ $line == MapNotify* ]] && break
  done
  printf -v "${name}_pid" %s "$pid"
  printf -v "${name}_map_ms" %s "$(($(now_ms) - t0))"
}

clk_tck=$(getconf CLK_TCK)
# utime + stime of PID, in clock ticks.
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
# A field of /proc/PID/smaps_rollup, in kB.
rollup_kb() { awk -v f="$2:" '$1 == f {print $2}' "/proc/$1/smaps_rollup"; }

start meter "$meter"
start xosview xosview
meter_cpu0=$(cpu_ticks "$meter_pid")
xosview_cpu0=$(cpu_ticks "$xosview_pid")
sleep "$seconds"

printf '%-10s %9s %9s %14s %13s %15s %13s\n' program "RSS kB" "PSS kB" "Private dirty" "CPU s total" "CPU s/${seconds}s run" "map ms"
for name in meter xosview; do
  pid_var=${name}_pid cpu0_var=${name}_cpu0 map_var=${name}_map_ms
  pid=${!pid_var}
  kill -0 "$pid" 2>/dev/null || { echo "$name is no longer running" >&2; exit 1; }
  cpu=$(cpu_ticks "$pid")
  label=$name
  [ "$name" = meter ] && label=$(basename "$meter")
  printf '%-10s %9s %9s %14s %13.2f %15.2f %13s\n' "$label" \
    "$(rollup_kb "$pid" Rss)" "$(rollup_kb "$pid" Pss)" "$(rollup_kb "$pid" Private_Dirty)" \
    "$(awk -v t="$cpu" -v hz="$clk_tck" 'BEGIN {print t / hz}')" \
    "$(awk -v t="$cpu" -v t0="${!cpu0_var}" -v hz="$clk_tck" 'BEGIN {print (t - t0) / hz}')" \
    "${!map_var}"
done
