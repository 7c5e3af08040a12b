#!/usr/bin/env bash
# The README's commands from a checkout: `./kavo.sh run` and `./kavo.sh test` (any target and
# variable of the Makefile, such as `./kavo.sh test JOBS=2`). A fresh Debian 12 may have no make
# yet: then the build packages come first (scripts/install-deps.sh, as root or through sudo),
# make among them, and the Makefile installs the rest.
set -euo pipefail
cd "$(dirname "$0")"
if ! command -v make >/dev/null; then
  bash scripts/install-deps.sh build
fi
exec make "$@"
