#!/usr/bin/env bash
# The packages `make package` handed out: built optimised with Debian's hardening flags, and clean
# under Debian's policy checks. Skips (77) when they have not been built or lintian is missing.
# Arguments: the packages' build folder, the project's version.
set -euo pipefail
packages=$1
version=$2

deb=$packages/kavo_${version}_amd64.deb
webview=$packages/kavo-webview_${version}_amd64.deb
media=$packages/kavo-media_${version}_amd64.deb
recognition=$packages/kavo-recognition_${version}_amd64.deb
if [ ! -f "$deb" ] || [ ! -f "$webview" ] || [ ! -f "$media" ] || [ ! -f "$recognition" ]; then
  echo "SKIP: no packages of $version in $packages (\`make package\` builds them)"
  exit 77
fi
if ! command -v lintian >/dev/null; then
  echo "SKIP: lintian is not installed"
  exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kavo-release-check.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Every program and plug-in: position independent, read-only relocations bound at load and the
# stack protector; fortified C library calls (what hardening-check looks for).
dpkg-deb -x "$deb" "$scratch/root"
dpkg-deb -x "$webview" "$scratch/root"
dpkg-deb -x "$media" "$scratch/root"
dpkg-deb -x "$recognition" "$scratch/root"
elves=$(find "$scratch/root" -type f \( -path '*/bin/*' -o -name '*.so' \))
[ -n "$elves" ] || fail "no programs in the packages"
# Each readelf's output is kept before it is searched: grep -q leaving early would end a pipe.
for elf in $elves; do
  name=${elf#"$scratch/root"}
  header=$(readelf -h "$elf")
  segments=$(readelf -lW "$elf")
  dynamic=$(readelf -dW "$elf")
  symbols=$(readelf --dyn-syms -W "$elf")
  grep -qE 'Type:[[:space:]]+DYN' <<<"$header" || fail "$name is not position independent"
  grep -q GNU_RELRO <<<"$segments" || fail "$name has no read-only relocations"
  grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "$name is not bound at load"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
done
# The plug-ins call none of the C library functions that fortifying replaces; the program does.
symbols=$(readelf --dyn-syms -W "$scratch/root/usr/bin/kavo")
grep -qE '__[a-z_]+_chk(@| |$)' <<<"$symbols" || fail "/usr/bin/kavo calls no fortified functions"
# Optimised: the packages' build folder records its type and flags.
grep -qE '^CMAKE_BUILD_TYPE:[A-Z]+=Release$' "$packages/CMakeCache.txt" \
  || fail "the packages come from a $(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$packages/CMakeCache.txt") build"
grep -qE '^CMAKE_CXX_FLAGS:[A-Z]+=.*-O2' "$packages/CMakeCache.txt" || fail "the packages' build is not optimised"

# Built anywhere, the same: no program or plug-in holds the build folder's path (the program's
# strings are UTF-16 as well as bytes).
build_folder=$(cd "$packages" && pwd)
for elf in $elves; do
  if strings -a "$elf" | grep -qF "$build_folder" || strings -a -el "$elf" | grep -qF "$build_folder"; then
    fail "${elf#"$scratch/root"} holds the build folder's path $build_folder"
  fi
done
# The loader must read packed relative relocations where the program has them.
if readelf -V "$scratch/root/usr/bin/kavo" | grep -q GLIBC_ABI_DT_RELR; then
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -qF 'libc6 (>= 2.36)' <<<"$depends" || fail "kavo needs glibc 2.36 but depends on: $depends"
fi

lintian --fail-on error,warning "$deb" "$webview" "$media" "$recognition" || fail "lintian found errors or warnings"
echo "$(basename "$deb"), $(basename "$webview"), $(basename "$media") and $(basename "$recognition") are hardened and pass lintian"
