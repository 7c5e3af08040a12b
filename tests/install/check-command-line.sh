#!/usr/bin/env bash
# Every help and version form and every option error answers on a machine without a display (a
# build machine, a terminal over SSH), and the help names every option. Arguments: the program,
# the project's version.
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
for option in --help --help-all --version "--send-text <text>" --ask "--quick-capture <text>" --open-inbox \
    "kavo:// or kavo-app:// URL"; do
  case "$output" in *"$option"*) ;; *) fail "--help does not name $option: $output" ;; esac
done
# The URL is optional, and the usage line (the manual's synopsis) says so.
case "$output" in *"[options] [url]"*) ;; *) fail "--help's usage line does not show the URL as optional: $output" ;; esac
help=$output

# Each case: the arguments, the exit status, and a line the answer holds.
while IFS='|' read -r arguments status expected; do
  read -r -a words <<<"$arguments"
  output=$(headless "${words[@]}")
  rc=$?
  [ "$rc" -eq "$status" ] || fail "$arguments ended with $rc (not $status): $output"
  grep -qxF -- "$expected" <<<"$output" || fail "$arguments did not answer \"$expected\": $output"
  case "$output" in *"platform plugin"* | *qt.qpa*) fail "$arguments opened a display: $output" ;; esac
done <<EOF_CASES
-h|0|Options:
--help kavo://open|0|Options:
-v|0|Kavo $version
--version --bogus|1|Kavo: Unknown option 'bogus'.
--bogus|1|Kavo: Unknown option 'bogus'.
-x|1|Kavo: Unknown option 'x'.
--bogus --help|1|Kavo: Unknown option 'bogus'.
--send-text|1|Kavo: Missing value after '--send-text'.
--quick-capture|1|Kavo: Missing value after '--quick-capture'.
--open-inbox=now|1|Kavo: Unexpected value after '--open-inbox'.
-platform offscreen --bogus|1|Kavo: Unknown option 'bogus'.
--style Fusion -reverse --version|0|Kavo $version
-platform xcb -display :99 --help|0|Options:
EOF_CASES

# "--help-all" adds Qt's own options to the same help.
output=$(headless --help-all)
rc=$?
[ "$rc" -eq 0 ] || fail "--help-all ended with $rc: $output"
for line in $(grep -oE '^  -[^ ]+' <<<"$help"); do
  grep -qF -- "$line" <<<"$output" || fail "--help-all does not name $line: $output"
done
for option in "--platform <platformName[:options]>" "--qwindowgeometry <geometry>" --reverse "--session <session>"; do
  case "$output" in *"$option"*) ;; *) fail "--help-all does not name $option: $output" ;; esac
done
echo "the help, version and option errors answered without a display"
