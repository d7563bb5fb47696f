#!/usr/bin/env bash
# The window under Wine, on the display in $DISPLAY:
# - its journey (window_journey.exe, the real panels and ports, the file dialogs scripted)
#   against the simulator at the prefix's COM7: title, the start-up connect's
#   identification, an armed update, a picture, the close; the same journey on Linux
#   gives the bytes the sensor must have received alike;
# - the Windows zip unpacked into a fresh folder: VantrelV11.exe starts with its title and
#   ends with exit code 0 when its window is asked to close.
# Usage: wine_window.sh <linux-build-dir> <windows-build-dir> <scratch-dir with a Wine prefix>
#                       <zip> [picture.png]
set -uo pipefail
linux_build=$(cd "${1:?linux build dir}" && pwd)
windows_build=$(cd "${2:?windows build dir}" && pwd)
scratch=$(cd "${3:?scratch dir}" && pwd)
zip=${4:?the Windows zip}
picture=${5:-$scratch/window.png}
root=$(cd "$(dirname "$0")/../.." && pwd)

export WINEPREFIX=$scratch/prefix WINEDEBUG=-all
wine=${VANTREL_WINE:-/usr/lib/wine/wine64}
sim=$linux_build/bin/sensor-sim
com7=$WINEPREFIX/dosdevices/com7
ident='VANTREL SENSOR SIMULATOR\nORDER NO. 0815-11  FIRMWARE 1.1'
shown_ident=$'VANTREL SENSOR SIMULATOR\nORDER NO. 0815-11  FIRMWARE 1.1'
failures=0
sim_pid=

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }

stop_sim() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; fi
  sim_pid=
}
trap stop_sim EXIT

# The simulator for one journey, its pseudo-terminal linked at $2, its records in $1.
start_sim() {
  local work=$1 link=$2
  "$sim" --link "$link" --pages 16 --ident "$ident" --log "$work/sim.log" \
    --eeprom "$work/eeprom.bin" --boot-input "$work/boot-input" --image "$work/image.bin" \
    >"$work/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^ready ' "$work/sim.out" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "simulator did not start: $(cat "$work/sim.out")"
  return 1
}

# One journey, with a simulator of its own; its checks' lines are in journey.out, and its
# exit code is the number that failed.
journey() {
  local system=$1 work=$2
  rm -rf "$work" && mkdir -p "$work"
  "$root/scripts/demo-project" "$work" >/dev/null
  if [ "$system" = linux ]; then
    start_sim "$work" "$work/COM7" || return 1
    (cd "$work" && QT_QPA_PLATFORM=offscreen "$linux_build/bin/window_journey" "$work" \
      "$shown_ident") >"$work/journey.out" 2>&1
  else
    start_sim "$work" "$com7" || return 1
    (cd "$work" && "$wine" "$windows_build/bin/window_journey.exe" "$(winpath "$work")" \
      "$shown_ident" "$(winpath "$picture")") >"$work/journey.out" 2>&1
  fi
  local code=$?
  stop_sim
  return "$code"
}

echo "-- the window's journey under Wine, and on Linux for the bytes it must match"
kit_qt=$(cut -d';' -f1 "$windows_build/windows-kit.configured")
# Qt's DLLs and plugins and the C++ runtime, where the package puts them beside the .exe.
wine_dlls="$(winpath "$kit_qt/bin");$(winpath /usr/lib/gcc/x86_64-w64-mingw32/12-posix)"
wine_dlls+=";$(winpath /usr/x86_64-w64-mingw32/lib)"
started=$(date +%s%N)
# Side by side: they mostly wait for the simulator.
WINEPATH=$wine_dlls QT_PLUGIN_PATH=$(winpath "$kit_qt/plugins") \
  journey wine "$scratch/window-wine" &
wine_journey=$!
journey linux "$scratch/window-linux" &
linux_journey=$!
wait "$wine_journey"
wine_code=$?
took=$(( ($(date +%s%N) - started) / 1000000 ))
wait "$linux_journey"
linux_code=$?
rm -f "$com7"
for system in wine linux; do
  sed "s/^/  $system: /; s/\r$//" "$scratch/window-$system/journey.out" | grep -v XDG_RUNTIME_DIR
done
[ "$wine_code" -eq 0 ] && pass "the journey under Wine (${took} ms)" ||
  fail "the journey under Wine: $wine_code checks failed"
[ "$linux_code" -eq 0 ] && pass "the journey on Linux" ||
  fail "the journey on Linux: $linux_code checks failed"
# What the sensor logged and received: requests, records, the EEPROM it kept, the
# boot loader's input and the image it built, and the backup file the window wrote.
for file in sim.log eeprom.bin boot-input image.bin backup.dat; do
  if cmp -s "$scratch/window-wine/$file" "$scratch/window-linux/$file"; then
    pass "$file is the same as on Linux"
  else
    fail "$file differs from Linux's"
    diff <(od -c "$scratch/window-linux/$file" 2>&1 | head -20) \
      <(od -c "$scratch/window-wine/$file" 2>&1 | head -20) | head -10
  fi
done
grep -q '^frame .* cmd=0xBB' "$scratch/window-wine/sim.log" &&
  pass "the journey restarted the sensor into its boot loader" ||
  fail "no restart in the simulator's log"

echo "-- the Windows zip in a fresh folder"
fresh=$scratch/fresh
rm -rf "$fresh" && mkdir -p "$fresh"
unzip -q "$zip" -d "$fresh"
exe=$fresh/vantrel/VantrelV11.exe
(cd "$fresh/vantrel" && exec "$wine" "$exe") >"$fresh/window.out" 2>&1 &
window_pid=$!
shown=
for _ in $(seq 1 300); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Vantrel V1.1"'; then shown=yes; break; fi
  kill -0 "$window_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$shown" ] && pass "VantrelV11.exe from the zip shows its window, titled \"Vantrel V1.1\"" ||
  fail "no window titled \"Vantrel V1.1\": $(cat "$fresh/window.out")"
# taskkill without /f asks the window to close, as its close button does.
"$wine" taskkill /im VantrelV11.exe >/dev/null 2>&1
for _ in $(seq 1 100); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$window_pid" 2>/dev/null; then
  fail "the window did not close"
  kill "$window_pid" 2>/dev/null
fi
wait "$window_pid"
code=$?
[ "$code" -eq 0 ] && pass "and closing it ends the program with exit code 0" ||
  fail "closing the window ended the program with exit code $code"
[ -f "$fresh/vantrel/PanelSettings.cfg" ] && pass "it kept its settings beside itself" ||
  fail "no PanelSettings.cfg in the fresh folder"

echo "wine window: $failures failed"
[ "$failures" -eq 0 ]
