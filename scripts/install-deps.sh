#!/usr/bin/env bash
# The one list of system packages this project needs. Installs only what is missing.
set -euo pipefail

PACKAGES=(
  # build tools
  build-essential cmake ninja-build ccache mold pkg-config git
  # Qt 6 and coroutines
  qt6-base-dev qt6-base-private-dev libqt6opengl6-dev qt6-qpa-plugins
  qt6-websockets-dev qt6-httpserver-dev qt6-svg-dev qt6-pdf-dev qt6-image-formats-plugins
  qcoro-qt6-dev qtkeychain-qt6-dev
  # audio recording, playback and previews; speech output; on-device speech recognition (en-US)
  qt6-multimedia-dev qt6-speech-dev qt6-speech-speechd-plugin gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  # the stand-in backend's speech synthesis (voaacenc, the voice notes' AAC encoder, comes with plugins-bad)
  espeak-ng
  # the live view's embedded web page (linked only by the app and its web-view tests)
  qt6-webengine-dev qt6-webchannel-dev
  libgl-dev libxcb1-dev
  # global hot keys and screen capture on X11; key presses faked in tests
  libxcb-keysyms1-dev libxcb-xfixes0-dev libxcb-xtest0-dev
  # storage, authentication
  libsqlite3-dev libpam0g-dev
  # the bridge: calendars and contacts as iCalendar and vCard files, text recognition (English)
  libical-dev libtesseract-dev libleptonica-dev tesseract-ocr-eng
  # stand-in backend
  python3 python3-venv curl unzip poppler-utils
  # headless test session: display, session bus, keyring
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  # the journeys' window manager, and their screenshots
  openbox imagemagick
  fonts-dejavu-core
  # reading fonts of the knowledge reader, one Debian family per choice
  fonts-texgyre fonts-urw-base35 fonts-sil-charis fonts-ebgaramond fonts-liberation2 fonts-dejavu
  # relative date phrases in the user's language
  libicu-dev
  # checks the desktop entry
  desktop-file-utils
  # opens sign-in pages in the default browser (xdg-open)
  xdg-utils
  # office originals of the knowledge library, converted to PDF for their preview
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
  # plotted series (the plug-in dashboard's metrics chart)
  qt6-charts-dev
  # the voice session's echo canceller (single-precision FFT)
  libfftw3-dev
  # the desktop's default application for a file type (GIO)
  libglib2.0-dev
)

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
