#!/usr/bin/env bash
# A checkout's run (`make run`) installs every font the package recommends, so a text drawn by
# the program from a checkout finds the same glyphs (emoji, CJK) as the installed program.
# Argument: the source folder.
set -uo pipefail
source=$1

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

recommends=$(grep -A1 'set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS' "$source/packaging/KavoPackage.cmake")
fonts=$(grep -oE 'fonts-[a-z0-9-]+' <<<"$recommends" | sort -u)
[ -n "$fonts" ] || fail "the package recommends no font: $recommends"
run=$(bash "$source/scripts/install-deps.sh" run --list) || fail "install-deps.sh run --list failed"
for font in $fonts; do
  grep -qxF "$font" <<<"$run" || fail "the checkout's run does not install $font"
done
echo "the checkout's run installs the recommended fonts:" $fonts
