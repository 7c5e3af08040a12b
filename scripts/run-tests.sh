#!/usr/bin/env bash
# Runs every test through CTest inside its own session bus, with a throwaway keyring unlocked on
# that bus for the keychain tests. Works as root, without a display (CI).
set -euo pipefail

if [ "${1:-}" = "--inside-session" ]; then
  shift
  build_dir=$1
  jobs=$2
  # The keyring daemon keeps its files in a throwaway home, never in the user's.
  keyring_home=$(mktemp -d)
  keyring_pid=""
  cleanup() {
    if [ -n "$keyring_pid" ]; then
      kill "$keyring_pid" 2>/dev/null || true
      wait "$keyring_pid" 2>/dev/null || true
    fi
    rm -rf "$keyring_home"
  }
  trap cleanup EXIT
  mkdir -p "$keyring_home/data" "$keyring_home/runtime"
  chmod 700 "$keyring_home/runtime"
  printf '%s' "throwaway-$RANDOM$RANDOM" |
    HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/runtime" \
      gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
  keyring_pid=$!
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
         org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
      break
    fi
    sleep 0.1
  done
  export KAVO_TEST_KEYRING=1
  # A crashing test fails at once: QtTest's own stack dump forks, which can hang on a broken heap.
  export QTEST_DISABLE_STACK_DUMP=1
  cd "$build_dir"
  # Most tests spend their time waiting on sockets, timers and child processes: two at a time per
  # core keep the cores busy. Journeys and the few tests marked to run alone still run alone.
  status=0
  ctest --output-on-failure -j $((jobs * 2)) --timeout 300 || status=$?
  exit "$status"
fi

build_dir=$(cd "${1:-build}" && pwd)
jobs=${2:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
export KAVO_TEST_HOST=1
exec dbus-run-session -- bash "$0" --inside-session "$build_dir" "$jobs"
