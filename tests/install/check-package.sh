#!/usr/bin/env bash
# Builds the Debian package from the build folder into a scratch folder and checks its control
# data and contents. Arguments: the build folder, the project's version, the checkout.
set -euo pipefail
build=$1
version=$2
source=$3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kavo-package-check.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 \
  || fail "cpack failed: $(tail -n 20 "$scratch/cpack.log")"
deb=$scratch/kavo_${version}_amd64.deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$scratch")"

info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kavo ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "architecture $(field Architecture)"
depends=$(field Depends)
# The printing, WebSocket and system voice plug-ins are in this package, so what they link is among
# its Depends; GIO, SQLite, libical, PAM and kissfft load on first use, and the backend runs libsecret's tool, so they
# are named by hand.
for needed in python3 qt6-qpa-plugins qt6-wayland libqt6widgets6 libglib2.0-0 libsqlite3-0 \
    libical3 libpam0g libkissfft-float131 libsecret-tools libqt6websockets6 libqt6texttospeech6; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# Run-time packages only: nothing for building or testing, no GPL-only library, and not the web
# engine, sound and video nor the recognition engines, which only kavo-webview, kavo-media and
# kavo-recognition need.
for unwanted in -dev cmake ninja-build xvfb libqt6charts6 libfftw3 libqt6httpserver6 libqt6webengine libqt6multimedia \
    gstreamer libtesseract libpocketsphinx libsphinxbase tesseract-ocr pocketsphinx; do
  case "$depends" in *"$unwanted"*) fail "Depends names $unwanted: $depends" ;; esac
done
# Recommended: what the main path uses, and fonts with emoji and CJK glyphs; the optional engines
# are only suggested.
recommends=$(field Recommends)
for needed in kavo-webview xdg-desktop-portal fonts-noto-color-emoji fonts-noto-cjk; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$recommends" || fail "Recommends lack $needed: $recommends"
done
suggests=$(field Suggests)
for optional in kavo-media kavo-recognition libreoffice espeak-ng speech-dispatcher; do
  case "$recommends" in *"$optional"*) fail "Recommends name the optional $optional: $recommends" ;; esac
  grep -q "$optional" <<<"$suggests" || fail "Suggests lack $optional: $suggests"
done
# The recognition engines' data comes with kavo-recognition, not with every install.
for engine in tesseract-ocr pocketsphinx; do
  case "$recommends, $suggests" in *"$engine"*) fail "kavo names $engine: $recommends; $suggests" ;; esac
done
grep -q ' postinst ' <<<"$info" || fail "no postinst"
grep -q ' prerm ' <<<"$info" || fail "no prerm"
[ "$(dpkg-parsechangelog -l "$source/packaging/debian/changelog" -S Version)" = "$version" ] \
  || fail "the changelog's last entry is not $version"

# Each check reads a list held whole (a here-string): `grep -q` leaves a pipe as soon as it
# matches, and with pipefail the writer's broken pipe would fail the check.
contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
for file in ./usr/bin/kavo ./usr/share/applications/kavo.desktop ./usr/share/icons/hicolor/scalable/apps/kavo.svg \
    ./usr/share/icons/hicolor/symbolic/apps/kavo-symbolic.svg ./usr/share/icons/hicolor/scalable/apps/kavo-tray.svg \
    ./usr/share/icons/hicolor/scalable/apps/kavo-tray-busy.svg ./usr/share/metainfo/com.kavo.app.metainfo.xml \
    ./usr/share/kavo/backend/kavo_backend.py ./usr/share/doc/kavo/LICENSE ./usr/share/doc/kavo/copyright \
    ./usr/share/doc/kavo/changelog.gz ./usr/share/man/man1/kavo.1.gz; do
  grep -qxF "$file" <<<"$contents" || fail "the package lacks $file"
done
if grep -qE '/(\.venv|tests|__pycache__)/' <<<"$contents"; then
  fail "the package holds development files"
fi
for plugin in kavoprint kavopdf kavowebsocket kavospeechsynthesis; do
  grep -qE "/kavo/$plugin\.so$" <<<"$contents" || fail "the package lacks the $plugin plug-in"
done
if grep -qE 'kavowebview|kavomedia|kavoocr|kavospeech\.so' <<<"$contents"; then
  fail "the main package holds the web engine's, the media or a recognition plug-in"
fi

# The web views' package: the plug-in, the engine it links, and kavo itself.
webview=$scratch/kavo-webview_${version}_amd64.deb
[ -f "$webview" ] || fail "no $(basename "$webview"): $(ls "$scratch")"
webview_depends=$(dpkg-deb --field "$webview" Depends)
for needed in "kavo (= $version)" libqt6webenginewidgets6; do
  grep -qF "$needed" <<<"$webview_depends" || fail "kavo-webview's Depends lack $needed: $webview_depends"
done
webview_contents=$(dpkg-deb --contents "$webview" | awk '{ print $6 }')
grep -qE '/kavo/kavowebview\.so$' <<<"$webview_contents" \
  || fail "kavo-webview lacks the plug-in"
for file in ./usr/share/doc/kavo-webview/copyright ./usr/share/doc/kavo-webview/changelog.gz; do
  grep -qxF "$file" <<<"$webview_contents" || fail "kavo-webview lacks $file"
done

# Sound and video's package: the plug-in, Qt Multimedia and GStreamer's plug-ins, and kavo itself.
media=$scratch/kavo-media_${version}_amd64.deb
[ -f "$media" ] || fail "no $(basename "$media"): $(ls "$scratch")"
media_depends=$(dpkg-deb --field "$media" Depends)
for needed in "kavo (= $version)" libqt6multimedia6 gstreamer1.0-plugins-good; do
  grep -qF "$needed" <<<"$media_depends" || fail "kavo-media's Depends lack $needed: $media_depends"
done
media_contents=$(dpkg-deb --contents "$media" | awk '{ print $6 }')
for file in ./usr/share/doc/kavo-media/copyright ./usr/share/doc/kavo-media/changelog.gz; do
  grep -qxF "$file" <<<"$media_contents" || fail "kavo-media lacks $file"
done
grep -qE '/kavo/kavomedia\.so$' <<<"$media_contents" || fail "kavo-media lacks the plug-in"

# Text and speech recognition's package: both plug-ins, the engines they link, their English data,
# and kavo itself.
recognition=$scratch/kavo-recognition_${version}_amd64.deb
[ -f "$recognition" ] || fail "no $(basename "$recognition"): $(ls "$scratch")"
recognition_depends=$(dpkg-deb --field "$recognition" Depends)
for needed in "kavo (= $version)" libtesseract5 libpocketsphinx3; do
  grep -qF "$needed" <<<"$recognition_depends" || fail "kavo-recognition's Depends lack $needed: $recognition_depends"
done
recognition_recommends=$(dpkg-deb --field "$recognition" Recommends)
for needed in tesseract-ocr-eng pocketsphinx-en-us; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$recognition_recommends" \
    || fail "kavo-recognition's Recommends lack $needed: $recognition_recommends"
done
recognition_contents=$(dpkg-deb --contents "$recognition" | awk '{ print $6 }')
for plugin in kavoocr kavospeech; do
  grep -qE "/kavo/$plugin\.so$" <<<"$recognition_contents" || fail "kavo-recognition lacks the $plugin plug-in"
done
for file in ./usr/share/doc/kavo-recognition/copyright ./usr/share/doc/kavo-recognition/changelog.gz; do
  grep -qxF "$file" <<<"$recognition_contents" || fail "kavo-recognition lacks $file"
done
synopses=$(for package in "$deb" "$webview" "$media" "$recognition"; do
  dpkg-deb --field "$package" Description | head -n 1
done | sort | uniq -d)
[ -z "$synopses" ] || fail "packages share the synopsis $synopses"

# Debian's policy checks (the hardening of the optimised build is checked on `make package`'s own).
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" "$webview" "$media" "$recognition" || fail "lintian found errors or warnings"
else
  echo "lintian is not installed: the policy checks were not run"
fi
echo "$(basename "$deb"), $(basename "$webview"), $(basename "$media") and $(basename "$recognition") checked"
