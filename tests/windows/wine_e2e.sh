#!/usr/bin/env bash
# vantrel.exe under Wine against the simulator: the command line's journeys with the same
# expectations as on Linux, through the Win32 serial back end. The simulator's
# pseudo-terminal is the prefix's COM7 (dosdevices/com7 links to it).
# Usage: wine_e2e.sh <linux-build-dir> <windows-build-dir> <scratch-dir with a Wine prefix>
set -uo pipefail
linux_build=$(cd "${1:?linux build dir}" && pwd)
windows_build=$(cd "${2:?windows build dir}" && pwd)
scratch=$(cd "${3:?scratch dir}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)

export WINEPREFIX=$scratch/prefix WINEDEBUG=-all
wine=${VANTREL_WINE:-/usr/lib/wine/wine64}
sim=$linux_build/bin/sensor-sim
exe=$windows_build/bin/vantrel.exe
com7=$WINEPREFIX/dosdevices/com7
work=$scratch/e2e
ident='SENSOR WINE \xB5C'
shown_ident=$'SENSOR WINE \xC2\xB5C'
failures=0
sim_pid=

rm -rf "$work" && mkdir -p "$work"
"$root/scripts/demo-project" "$work" >/dev/null
# What Windows programs see of a host path.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
project=$(winpath "$work/Demo.ini")
service_log=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/vantrel/service.log
rm -f "$service_log"

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }

stop_sim() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; fi
  sim_pid=
  rm -f "$com7" "$work/sim-pty"
}
trap stop_sim EXIT

# Starts the simulator with its pseudo-terminal at COM7 (through link, when given).
start_sim() {
  stop_sim
  local link=$com7
  if [ "${1:-}" = --via ]; then link=$work/sim-pty; shift; fi
  rm -f "$work/sim.log" "$work/sim.out"
  "$sim" --link "$link" --pages 16 --ident "$ident" \
    --boot-input "$work/boot-input" --log "$work/sim.log" "$@" >"$work/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^ready ' "$work/sim.out" 2>/dev/null && break
    sleep 0.05
  done
  grep -q '^ready ' "$work/sim.out" || { fail "simulator did not start: $(cat "$work/sim.out")"; return 1; }
  [ "$link" = "$com7" ] || ln -s "$link" "$com7"
}

# Runs vantrel.exe; its output in $out, its exit code in $code. Standard output is in
# text mode on Windows: its line ends are CR LF, compared here as LF.
run() {
  out=$(cd "$work" && "$wine" "$exe" "$@" 2>"$work/stderr")
  code=$?
  out=${out//$'\r'/}
}

expect_code() {
  local want=$1 what=$2
  if [ "$code" -eq "$want" ]; then pass "$what"; else fail "$what: exit $code, not $want; output: $out $(cat "$work/stderr")"; fi
}

expect_text() {
  local what=$1 text=$2
  case "$out" in *"$text"*) pass "$what" ;; *) fail "$what: no '$text' in: $out" ;; esac
}

# identify, by COM number and by the system's own name.
start_sim
run identify --port 7 --baud 115200
expect_code 0 "identify exits with 0"
[ "$out" = "$shown_ident" ] && pass "identify prints the identification" \
  || fail "identify printed '$out'"
run identify --port 'COM7' --json
expect_code 0 "identify --json exits with 0"
expect_text "the JSON names the port" '"port": "COM7"'
grep -q "sensor:   $shown_ident" "$service_log" 2>/dev/null \
  && pass "the service log is under LOCALAPPDATA" || fail "no record in $service_log"

# backup, then restore what it wrote.
backup=$work/backup.dat
run backup --port 7 --project "$project" --output "$(winpath "$backup")"
expect_code 0 "backup exits with 0"
expect_text "backup says it succeeded" "BACKUP FILE HAS BEEN CREATED!"
[ "$(wc -l <"$backup" 2>/dev/null)" = 256 ] && pass "the backup file holds 256 lines" \
  || fail "backup file: $(wc -l <"$backup" 2>&1)"
run backup --port 7 --project "$project" --output "$(winpath "$backup")"
expect_code 1 "an existing backup file is kept"
run backup --port 7 --project "$project" --output "$(winpath "$backup")" --overwrite
expect_code 0 "--overwrite replaces the backup file (atomic replace)"
run restore --port 7 --project "$project" --input "$(winpath "$backup")"
expect_code 0 "restore exits with 0"
expect_text "restore says it succeeded" "BACKUP FILE HAS BEEN SAVED TO EEPROM!"

# download: the boot loader starts only at 115200 bit/s with XON/XOFF on the line, and
# receives exactly the file's records.
rm -f "$work/boot-input"
run download --port 7 --file "$(winpath "$work/program.s19")" --json
expect_code 0 "download exits with 0"
expect_text "download succeeds" "FIRMWARE UPDATE SUCCESSFUL!"
# The records go one by one, each without the file's line end.
tr -d '\r\n' <"$work/program.s19" >"$work/records"
cmp -s "$work/boot-input" "$work/records" \
  && pass "the boot loader received exactly the file's records" \
  || fail "boot loader input differs from the records of program.s19"
records=$(wc -l <"$work/program.s19")
expect_text "every record was sent and answered" \
  "\"total\": $records,
    \"sent\": $records,
    \"answered\": $records"

# update: backup, program memory, firmware, restore, reconnect.
run update --port 7 --project "$project" --backup "$(winpath "$work/update.dat")"
expect_code 0 "update exits with 0"
[ -s "$work/update.dat" ] && pass "update wrote its backup" || fail "update made no backup"

# A port that another program holds cannot be opened.
start_sim --pace --fault 'delay=2000@1'
( cd "$work" && "$wine" "$exe" identify --port 7 >"$work/holder.out" 2>&1 ) &
holder=$!
# The holder has the port once its request reached the simulator, which answers 2 s later.
for _ in $(seq 1 100); do grep -q 'baud=' "$work/sim.log" 2>/dev/null && break; sleep 0.05; done
run identify --port 7
expect_code 3 "a port held by another program exits with 3"
expect_text "and says it cannot be opened" "Cannot open port"
wait "$holder"

# XON/XOFF: a boot loader that stops the line with XOFF leaves the file unwritten.
start_sim --fault 'xoff@3'
run download --port 7 --file "$(winpath "$work/firmware.s19")"
expect_code 1 "a stalled line fails the download"
expect_text "with the text for a file that could not be written" "COULD NOT WRITE FILE"

# The simulator hangs up mid-download: no answer, and no waiting out the long time-out.
start_sim --via --pace --fault 'record-hangup@5'
started=$(date +%s)
run download --port 7 --file "$(winpath "$work/program.s19")"
took=$(( $(date +%s) - started ))
expect_code 1 "a vanished sensor fails the download"
expect_text "with no answer after the records it answered" "NO ANSWER RECEIVED"
[ "$took" -lt 10 ] && pass "within the answer wait (${took} s)" || fail "took ${took} s"

# Signed firmware: a key under the prefix's ProgramData is found as the administrator's.
# A build with libsodium (the Windows kit's) checks signatures as on Linux: a signed file
# goes in and the rest is refused before the sensor is touched. One without it can tell
# no signature good and refuses every file, while the reasons found without it still show.
trusted_keys=$WINEPREFIX/drive_c/ProgramData/vantrel/trusted-keys
checks_signatures=
grep -q '^VANTREL_GATE_PASSWORD:INTERNAL=1' "$windows_build/CMakeCache.txt" && checks_signatures=yes
run verify "$(winpath "$work/program.s19")"
expect_code 0 "without trusted keys verify takes an unsigned file"
expect_text "and says none is required" "good, no signature required"
mkdir -p "$trusted_keys" "$work/keys"
if minisign -G -W -f -p "$work/keys/maker.pub" -s "$work/keys/maker.key" >/dev/null 2>&1 </dev/null &&
   minisign -G -W -f -p "$work/keys/stranger.pub" -s "$work/keys/stranger.key" >/dev/null 2>&1 </dev/null; then
  cp "$work/keys/maker.pub" "$trusted_keys/"
  cp "$work/program.s19" "$work/signed.s19"
  cp "$work/program.s19" "$work/stranger.s19"
  minisign -S -s "$work/keys/maker.key" -m "$work/signed.s19" -t "sensor 4711 firmware 2.06" >/dev/null 2>&1 </dev/null
  minisign -S -s "$work/keys/stranger.key" -m "$work/stranger.s19" -t "another family" >/dev/null 2>&1 </dev/null
  run verify "$(winpath "$work/program.s19")" "$(winpath "$work/stranger.s19")" "$(winpath "$work/signed.s19")"
  expect_code 1 "with a trusted key in ProgramData verify refuses"
  expect_text "an unsigned file" "program.s19: refused, NO SIGNATURE FILE: "
  expect_text "a file signed by a key that is not trusted" "stranger.s19: refused, SIGNED BY A KEY THAT IS NOT TRUSTED: "
  start_sim
  if [ -n "$checks_signatures" ]; then
    expect_text "and takes the signed one" 'signed.s19: good, signed by key '
    expect_text "naming what the signature vouches for" '"sensor 4711 firmware 2.06"'
    rm -f "$work/boot-input"
    run download --port 7 --file "$(winpath "$work/signed.s19")" --json
    expect_code 0 "the signed file is downloaded"
    expect_text "with the signature in the JSON" '"trustedComment": "sensor 4711 firmware 2.06"'
    cmp -s "$work/boot-input" "$work/records" \
      && pass "and the boot loader received exactly its records" \
      || fail "boot loader input differs from the records of signed.s19"
    rm -f "$work/boot-input"
    run download --port 7 --file "$(winpath "$work/program.s19")" --json
    expect_code 1 "the unsigned file is refused"
    expect_text "with the refusal in the JSON" '"refusal": "NO SIGNATURE FILE'
  else
    expect_text "and a signed one it cannot check" "signed.s19: refused, SIGNATURES CAN NOT BE CHECKED BY THIS BUILD"
    rm -f "$work/boot-input"
    run download --port 7 --file "$(winpath "$work/signed.s19")" --json
    expect_code 1 "a download it cannot check fails"
    expect_text "with the refusal in the JSON" '"refusal": "SIGNATURES CAN NOT BE CHECKED BY THIS BUILD"'
  fi
  [ ! -e "$work/boot-input" ] && pass "and the sensor never left its application" \
    || fail "the boot loader received a download"
  printf '[garbage' >"$trusted_keys/broken.pub"
  run verify "$(winpath "$work/signed.s19")"
  expect_text "a damaged key file refuses every file" "refused, TRUSTED KEYS CAN NOT BE READ: "
else
  fail "minisign made no key pair (is it installed?)"
fi
rm -rf "$WINEPREFIX/drive_c/ProgramData/vantrel"

stop_sim
echo "wine e2e: $failures failed"
[ "$failures" -eq 0 ]
