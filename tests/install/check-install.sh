#!/usr/bin/env bash
# Installs the build into a scratch prefix, checks what a desktop sees of it, then moves the
# install elsewhere and starts it with an empty home: the backend must come from the install and
# run on the system's python3. Arguments: the build folder, the project's version, the checkout.
set -euo pipefail
build=$1
version=$2
source=$3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kavo-install-check.XXXXXX")
app_pid=""
finish() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap finish EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

staged=$scratch/staged
cmake --install "$build" --prefix "$staged" >/dev/null

for file in bin/kavo share/kavo/backend/kavo_backend.py share/kavo/backend/kavo_server/main.py \
    share/applications/kavo.desktop share/icons/hicolor/scalable/apps/kavo.svg \
    share/icons/hicolor/symbolic/apps/kavo-symbolic.svg share/icons/hicolor/scalable/apps/kavo-tray.svg \
    share/icons/hicolor/scalable/apps/kavo-tray-busy.svg share/icons/hicolor/48x48/apps/kavo.png \
    share/icons/hicolor/64x64/apps/kavo.png share/icons/hicolor/128x128/apps/kavo.png \
    share/icons/hicolor/256x256/apps/kavo.png share/metainfo/com.kavo.app.metainfo.xml share/man/man1/kavo.1.gz \
    share/doc/kavo/LICENSE share/doc/kavo/THIRD_PARTY_NOTICES.md; do
  [ -f "$staged/$file" ] || fail "$file is not installed"
done
[ -x "$staged/bin/kavo" ] || fail "bin/kavo is not executable"
# The manual page: the options, and what a user looks up beside them.
manual=$(zcat "$staged/share/man/man1/kavo.1.gz")
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES '"SEE ALSO"'; do
  grep -qxF ".SH $section" <<<"$manual" || fail "the manual page has no $section section"
done
for name in 'send\-text' KAVO_OPENAI_BASE_URL KAVO_OPENAI_MODEL KAVO_OPENAI_API_KEY KAVO_MESSAGES_DB QT_QPA_PLATFORM \
    QT_LOGGING_RULES '~/.kavo' '~/.config/kavo' keyring 'secret\-tool'; do
  grep -qF -- "$name" <<<"$manual" || fail "the manual page does not name $name"
done
# The engines load on first use: their plug-ins lie in lib/.../kavo, and the program links none of
# them (nor what they bring) at start.
for plugin in kavoocr.so kavospeech.so kavomedia.so kavoprint.so kavopdf.so kavowebsocket.so kavospeechsynthesis.so \
    kavowebview.so; do
  [ -n "$(find "$staged/lib" -path "*/kavo/$plugin" -print 2>/dev/null)" ] || fail "the plug-in $plugin is not installed"
done
linked=$(LD_TRACE_LOADED_OBJECTS=1 "$staged/bin/kavo")
for engine in libtesseract liblept libpocketsphinx libsphinxbase libQt6WebEngine libQt6Quick libQt6Qml libgio-2.0 libsqlite3 \
    libQt6Multimedia libpulse libQt6PrintSupport libical libpam libkissfft libQt6WebSockets \
    libQt6TextToSpeech libQt6Pdf libopenjp2; do
  case "$linked" in *"$engine"*) fail "bin/kavo links $engine at start" ;; esac
done
leftovers=$(find "$staged/share/kavo/backend" \( -name tests -o -name .venv -o -name __pycache__ \) -print)
[ -z "$leftovers" ] || fail "development files installed: $leftovers"

desktop-file-validate "$staged/share/applications/kavo.desktop" || fail "desktop entry is not valid"
appstreamcli validate --pedantic --no-net "$staged/share/metainfo/com.kavo.app.metainfo.xml" >/dev/null \
  || fail "metainfo is not valid: $(appstreamcli validate --pedantic --no-net "$staged/share/metainfo/com.kavo.app.metainfo.xml")"
grep -q "<release version=\"$version\"" "$staged/share/metainfo/com.kavo.app.metainfo.xml" \
  || fail "metainfo names no release $version"
grep -q '^Icon=kavo$' "$staged/share/applications/kavo.desktop" || fail "desktop entry names another icon"

# Elsewhere, as a package would put it: nothing may lead back to the build folder.
installed=$scratch/elsewhere
mv "$staged" "$installed"
home=$scratch/home
runtime=$scratch/runtime
tmp=$scratch/tmp
mkdir -p "$home" "$runtime" "$tmp"
chmod 700 "$runtime" "$tmp"
# The agreement accepted and the setup assistant finished, as the user does at the first start:
# the main window then starts the backend. Nothing else is in the home folder.
eula=$(sed -n 's/.*currentVersion = "\(.*\)";/\1/p' "$source/src/settings/EULAAcceptance.h")
mkdir -p "$home/.kavo"
printf '{"version":"%s","accepted_at":"2026-01-01T00:00:00Z"}' "$eula" > "$home/.kavo/.eula_acceptance.json"
printf 'wizard_done = true\n' > "$home/.kavo/kavo_config.toml"
log=$scratch/kavo.log
# A private TMPDIR keeps it from handing itself over to a Kavo already running on this machine.
env -i HOME="$home" XDG_RUNTIME_DIR="$runtime" TMPDIR="$tmp" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
  KAVO_LOG_PRIVATE=1 QT_LOGGING_RULES="com.kavo.app.PythonBackend.debug=true" \
  "$installed/bin/kavo" >"$log" 2>&1 &
app_pid=$!

listening=""
for _ in $(seq 1 240); do
  listening=$(grep -o 'listening on 127\.0\.0\.1:[0-9]* (pid [0-9]*)' "$log" | head -n 1 || true)
  [ -n "$listening" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.5
done
[ -n "$listening" ] || fail "the backend never listened; the app said:
$(tail -n 40 "$log")
setup log:
$(cat "$home/.kavo/logs/setup.log" 2>/dev/null)"
port=$(echo "$listening" | sed -E 's/.*:([0-9]+) .*/\1/')
backend_pid=$(echo "$listening" | sed -E 's/.*pid ([0-9]+)\)/\1/')

grep -q "backend banner: .*path=$installed/share/kavo/backend" "$log" \
  || fail "the backend did not run from the install: $(grep 'backend banner' "$log")"
python=$(grep -o 'Launching backend with Python: .*' "$home/.kavo/logs/setup.log" | head -n 1 | sed 's/^Launching backend with Python: //')
[ "$python" = "$home/.kavo/venv/bin/python3" ] || fail "the backend ran on $python, not a venv under ~/.kavo"
case "$(readlink -f "$python")" in
  /usr/bin/python3*) ;;
  *) fail "the venv's interpreter is $(readlink -f "$python"), not the system's python3" ;;
esac

token=$(tr '\0' '\n' < "/proc/$backend_pid/environ" | sed -n 's/^KAVO_AUTH_TOKEN=//p')
[ -n "$token" ] || fail "the backend has no token"
answer=$(curl -sS --max-time 10 -H "X-Auth-Token: $token" "http://127.0.0.1:$port/health") \
  || fail "the backend did not answer"
case "$answer" in
  *'"ok": true'* | *'"ok":true'*) ;;
  *) fail "the backend answered: $answer" ;;
esac
# The installed backend's folder stays as installed: no byte code beside it.
pycache=$(find "$installed/share/kavo" -name __pycache__ -print)
[ -z "$pycache" ] || fail "the backend wrote byte code into the install: $pycache"
echo "installed Kavo started its backend from $installed/share/kavo/backend on $(readlink -f "$python")"
