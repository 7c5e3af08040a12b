#!/usr/bin/env bash
# The system packages this project needs, in three lists: to build it, to run it, and to test it.
# `install-deps.sh` installs all three (what `make run` and `make test` need); `install-deps.sh run`
# installs only what the program needs at run time, `install-deps.sh build` only what building it
# needs (`make package`). Installs only what is missing; with `--list` after the list's name it
# prints the list's packages, one a line, and installs nothing.
set -euo pipefail

# To build: tools, and the headers of every library the program links.
BUILD_PACKAGES=(
  build-essential cmake ninja-build ccache mold pkg-config git
  # Debian packages from the install (`make package`): dpkg-shlibdeps finds their Depends and
  # dpkg-buildflags gives the hardening flags; the manual page is made from "kavo --help"
  dpkg-dev help2man
  # Qt 6 and coroutines
  qt6-base-dev qt6-base-private-dev libqt6opengl6-dev
  qt6-websockets-dev qt6-svg-dev qt6-pdf-dev
  qcoro-qt6-dev qtkeychain-qt6-dev
  # audio recording, playback and previews; speech output; on-device speech recognition
  qt6-multimedia-dev qt6-speech-dev libpocketsphinx-dev libsphinxbase-dev
  # the live view's embedded web page (linked only by the app and its web-view tests)
  qt6-webengine-dev qt6-webchannel-dev
  libgl-dev libxcb1-dev
  # global hot keys and screen capture on X11; key presses faked in tests
  libxcb-keysyms1-dev libxcb-xfixes0-dev libxcb-xtest0-dev
  # storage, authentication
  libsqlite3-dev libpam0g-dev
  # the bridge: calendars and contacts as iCalendar and vCard files, text recognition
  libical-dev libtesseract-dev libleptonica-dev
  # relative date phrases in the user's language
  libicu-dev
  # the voice session's echo canceller (single-precision FFT, BSD)
  libkissfft-dev
  # the desktop's default application for a file type (GIO)
  libglib2.0-dev
)

# To run: what the program loads or starts without linking it (the .deb's Depends, Recommends and
# Suggests name the same).
RUN_PACKAGES=(
  qt6-qpa-plugins qt6-wayland qt6-image-formats-plugins
  # speech output, the recordings' codecs, the recognizer's English model
  qt6-speech-speechd-plugin gstreamer1.0-plugins-good gstreamer1.0-plugins-bad pocketsphinx-en-us
  # the stand-in backend: its interpreter (and the venv the checkout's run makes), speech
  # synthesis, the first-run download's tools, PDF text, the keyring's tool for the settings' keys
  python3 python3-venv espeak-ng curl unzip poppler-utils libsecret-tools
  # English text recognition data
  tesseract-ocr-eng
  # reading fonts of the knowledge reader, one Debian family per choice
  fonts-dejavu-core fonts-texgyre fonts-urw-base35 fonts-sil-charis fonts-ebgaramond fonts-liberation2 fonts-dejavu
  # emoji and CJK glyphs in messages, notes, settings and file names (no reading font has them)
  fonts-noto-color-emoji fonts-noto-cjk
  # opens sign-in pages in the default browser (xdg-open)
  xdg-utils
  # office originals of the knowledge library, converted to PDF for their preview
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
)

# To test: a headless session, the journeys' window manager and screenshots, and the install checks.
TEST_PACKAGES=(
  # headless test session: display, session bus, keyring
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  # the journeys' window manager, and their screenshots
  openbox imagemagick
  # the install tests: desktop entry and AppStream checks, Debian's policy checks of the packages
  desktop-file-utils appstream lintian
  # scripted model servers in tests (the program itself does not link Qt's HTTP server)
  qt6-httpserver-dev
  # quitting under a Wayland compositor without input devices, and the stand-in tray there
  weston python3-gi
  # a German locale a test makes for the dashboard's figures (localedef's sources)
  locales
)

case "${1:-all}" in
  build) PACKAGES=("${BUILD_PACKAGES[@]}") ;;
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  test) PACKAGES=("${TEST_PACKAGES[@]}") ;;
  all) PACKAGES=("${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: $0 [build|run|test|all] [--list]" >&2; exit 2 ;;
esac

if [ "${2:-}" = "--list" ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
