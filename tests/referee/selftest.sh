#!/usr/bin/env bash
# Self-test of the referee, under a minute: real engines from Debian and a
# stub engine that misbehaves on purpose (see selftest.js). Needs install.sh.
set -euo pipefail
cd "$(dirname "$0")"
if [ ! -f node_modules/chess.js/package.json ]; then
  echo "chess.js is not installed: run tests/referee/install.sh first" >&2
  exit 2
fi
exec node selftest.js "$@"
