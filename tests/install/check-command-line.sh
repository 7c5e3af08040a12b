#!/usr/bin/env bash
# "--version" and "--help" answer on a machine without a display (a build machine, a terminal over
# SSH) and name every option. Arguments: the program, the project's version.
set -uo pipefail
program=$1
version=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
headless() {
  env -i PATH=/usr/bin:/bin HOME="${TMPDIR:-/tmp}" LANG=C.UTF-8 "$program" "$@" 2>&1
}

output=$(headless --version)
rc=$?
[ "$rc" -eq 0 ] || fail "--version ended with $rc: $output"
[ "$output" = "Kavo $version" ] || fail "--version printed: $output"

output=$(headless --help)
rc=$?
[ "$rc" -eq 0 ] || fail "--help ended with $rc: $output"
for option in --help --version "--send-text <text>" --ask "--quick-capture <text>" --open-inbox \
    "kavo:// or kavo-app:// URL"; do
  case "$output" in *"$option"*) ;; *) fail "--help does not name $option: $output" ;; esac
done
echo "--version and --help answered without a display"
