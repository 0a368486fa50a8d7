#!/usr/bin/env bash
# scripts/run in a tree whose build has no client: it must say so and exit non-zero. The setup
# script and cmake are stand-ins that do nothing, so only run's own check is tried.
set -euo pipefail
src=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/fakebin" "$tree/build/default/sim"
cp "$src/scripts/run" "$tree/scripts/run"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/setup"
printf '#!/bin/sh\nexit 0\n' >"$tree/fakebin/cmake"
chmod +x "$tree/scripts/run" "$tree/scripts/setup" "$tree/fakebin/cmake"
touch "$tree/build/default/sim/mvdevsim"
set +e
PATH="$tree/fakebin:$PATH" "$tree/scripts/run" >"$tree/out" 2>"$tree/err"
rc=$?
set -e
if [ "$rc" -eq 0 ]; then
  echo "scripts/run exited 0 without a client"; exit 1
fi
grep -q "The client is not built yet" "$tree/err" || { echo "no message on standard error:"; cat "$tree/err"; exit 1; }
grep -q "sim/mvdevsim" "$tree/err" || { echo "what was built is not listed"; exit 1; }
echo "scripts/run exited $rc without a client"
