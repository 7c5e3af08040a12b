#!/usr/bin/env bash
# Runs every test through CTest inside its own session bus (the keychain tests need one).
set -euo pipefail
build_dir=${1:-build}
jobs=${2:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
export KAVO_TEST_HOST=1
cd "$build_dir"
exec dbus-run-session -- ctest --output-on-failure -j "$jobs" --timeout 600
