#!/usr/bin/env bash
# Runs the README's command-line block as written, against the simulated sensor, in a copy
# of the clone's layout: build/bin with the command line and the simulator, build/demo with
# the demonstration project, scripts/ with the scripts the block calls. Every command must
# succeed. Usage: readme_commands_test.sh <source dir> <bin dir>
set -euo pipefail
source_dir=${1:?source dir}
bin_dir=${2:?bin dir}
scratch=$(mktemp -d)
sim=
cleanup() {
  [ -z "$sim" ] || kill "$sim" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# The block under the command line's heading.
awk '/^## Using the command line/ { found = 1 }
     found && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$source_dir/README.md" >"$scratch/block.sh"
[ -s "$scratch/block.sh" ] || { echo "no command-line block in the README" >&2; exit 1; }

# Copies, not links: the command line finds its COM links beside its own executable.
mkdir -p "$scratch/clone/build/bin" "$scratch/clone/scripts"
cp "$bin_dir/vantrel" "$bin_dir/sensor-sim" "$scratch/clone/build/bin/"
cp "$source_dir/scripts/sensor" "$source_dir/scripts/demo-project" "$scratch/clone/scripts/"
"$scratch/clone/scripts/demo-project" "$scratch/clone/build/demo" >/dev/null
export XDG_STATE_HOME="$scratch/state"

cd "$scratch/clone"
set +e
bash -e -x "$scratch/block.sh" >"$scratch/out" 2>&1
status=$?
set -e
sim=$(sed -n 's/.*(process \([0-9]*\)).*/\1/p' "$scratch/out" | head -n 1)
cat "$scratch/out"
[ "$status" -eq 0 ] || { echo "the README's command-line block failed (exit $status)" >&2; exit 1; }
