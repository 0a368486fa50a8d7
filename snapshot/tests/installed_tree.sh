#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, checks that libMV05.so exports exactly
# GetPhoto, and builds and runs a program against the installed header and pkg-config file.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$(find "$prefix" -name libMV05.so -print -quit)
[ -n "$lib" ] || { echo "libMV05.so not installed"; exit 1; }
exports=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort -u)
if [ "$exports" != "GetPhoto" ]; then
  echo "libMV05.so exports: $exports"; exit 1
fi
pc=$(dirname "$lib")/pkgconfig
[ -f "$pc/MV05.pc" ] || { echo "MV05.pc not installed"; exit 1; }
cat > "$prefix/caller.c" <<'C'
#include <MV05.h>
#include <stdio.h>
int main(void) {
  /* No "DVRInfo" beside this program: the library answers 5 without calling anything. */
  printf("%d\n", GetPhoto("127.0.0.1", 8000, 1, "C:\\x.jpg"));
  return 0;
}
C
"${CC:-cc}" -x c "$prefix/caller.c" -o "$prefix/caller" $(PKG_CONFIG_PATH="$pc" pkg-config --cflags --libs MV05) \
  -Wl,-rpath,"$(dirname "$lib")"
out=$("$prefix/caller")
[ "$out" = "5" ] || { echo "GetPhoto answered '$out'"; exit 1; }
echo "installed MV05: one export, caller built and ran"
