#!/usr/bin/env bash
# Starts the program on a Wayland compositor without input devices (headless weston) and quits it
# by SIGTERM and by the tray's Quit: each quit must end with status 0. Runs on a session bus of its
# own, where a stand-in tray takes the program's item. Skips (77) when weston is not installed.
# Arguments: the program, the checkout.
set -euo pipefail
if [ "${1:-}" != "--inside-session" ]; then
  # A bus that starts no services: the keyring the program asks for must not start in the real home.
  config=$(mktemp "${TMPDIR:-/tmp}/kavo-wayland-bus.XXXXXX")
  cat >"$config" <<'BUS'
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
BUS
  status=0
  dbus-run-session --config-file="$config" -- bash "$0" --inside-session "$@" || status=$?
  rm -f "$config"
  exit "$status"
fi
shift
program=$1
source=$2

if ! command -v weston >/dev/null; then
  echo "SKIP: weston is not installed"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kavo-wayland-quit.XXXXXX")
weston_pid=""
tray_pid=""
app_pid=""
backend_pid=""
stop() {
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
finish() {
  stop "$app_pid"
  [ -n "$backend_pid" ] && kill "$backend_pid" 2>/dev/null || true
  stop "$tray_pid"
  stop "$weston_pid"
  rm -rf "$scratch"
}
trap finish EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

runtime=$scratch/runtime
mkdir -p "$runtime"
chmod 700 "$runtime"
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=kavo-wayland --idle-time=0 --no-config \
  >"$scratch/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 1 100); do
  [ -S "$runtime/kavo-wayland" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
[ -S "$runtime/kavo-wayland" ] || fail "weston did not start: $(tail -n 20 "$scratch/weston.log")"

eula=$(sed -n 's/.*currentVersion = "\(.*\)";/\1/p' "$source/src/settings/EULAAcceptance.h")

# The window is ready once the boot panel says so or the chat is on screen: a boot that ends while
# the panel is still being put up never shows its last status.
ready='announce: "Ready"|updater started reason=chat-on-screen'

# Starts the program in a fresh home with the agreement accepted and the setup done, and waits
# until its window is ready. $1 names the run.
start_app() {
  local home=$scratch/$1/home
  mkdir -p "$home/.kavo" "$scratch/$1/tmp"
  chmod 700 "$scratch/$1/tmp"
  printf '{"version":"%s","accepted_at":"2026-01-01T00:00:00Z"}' "$eula" >"$home/.kavo/.eula_acceptance.json"
  printf 'wizard_done = true\n' >"$home/.kavo/kavo_config.toml"
  log=$scratch/$1/kavo.log
  # A private TMPDIR keeps it from handing itself over to a Kavo already running on this machine.
  env -i HOME="$home" XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=kavo-wayland TMPDIR="$scratch/$1/tmp" \
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=wayland \
    KAVO_LOG_PRIVATE=1 QT_LOGGING_RULES="com.kavo.app.LaunchView.debug=true" "$program" >"$log" 2>&1 &
  app_pid=$!
  for _ in $(seq 1 240); do
    grep -qE "$ready" "$log" && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.5
  done
  backend_pid=$(grep -o 'listening on 127\.0\.0\.1:[0-9]* (pid [0-9]*)' "$log" | head -n 1 | sed -E 's/.*pid ([0-9]+)\)/\1/' || true)
  grep -qE "$ready" "$log" || fail "$1: the window never got ready; the app said:
$(tail -n 40 "$log")"
  # Some moments for what the shown window does next (a field taking the keys), which the quit
  # then leaves; the verdict does not depend on it.
  sleep 3
}

# Waits for the program to end and checks its status. $1 names the run.
expect_clean_exit() {
  local status=""
  for _ in $(seq 1 120); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.5
  done
  kill -0 "$app_pid" 2>/dev/null && fail "$1: the program did not end; it said:
$(tail -n 20 "$log")"
  wait "$app_pid" && status=0 || status=$?
  app_pid=""
  [ "$status" = 0 ] || fail "$1: the program ended with status $status; it said:
$(tail -n 20 "$log")"
  echo "$1: ended with status 0"
}

start_app sigterm
kill -TERM "$app_pid"
expect_clean_exit sigterm

/usr/bin/python3 "$source/tests/install/tray_host.py" Quit >"$scratch/tray.log" 2>&1 &
tray_pid=$!
for _ in $(seq 1 100); do
  grep -q '^ready' "$scratch/tray.log" && break
  kill -0 "$tray_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q '^ready' "$scratch/tray.log" || fail "the stand-in tray did not start: $(cat "$scratch/tray.log")"
start_app tray
for _ in $(seq 1 100); do
  grep -q '^registered' "$scratch/tray.log" && break
  sleep 0.1
done
grep -q '^registered' "$scratch/tray.log" || fail "the program put no item in the tray; it said:
$(tail -n 20 "$log")"
kill -USR1 "$tray_pid"
for _ in $(seq 1 100); do
  grep -q '^clicked\|^no ' "$scratch/tray.log" && break
  sleep 0.1
done
grep -q '^clicked' "$scratch/tray.log" || fail "the tray's Quit could not be chosen: $(cat "$scratch/tray.log")"
expect_clean_exit tray
