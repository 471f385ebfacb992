#!/usr/bin/env bash
# Self-test of the referee, under a minute: real engines from Debian and a
# stub engine that misbehaves on purpose (see selftest.js). Needs install.sh.
# Without a tool it needs it exits with QUORVEL_SKIP_CODE (77 by default),
# which CTest shows as skipped (in CI, where every tool must be there, it fails).
set -euo pipefail
cd "$(dirname "$0")"

# A program from PATH or from Debian's games directory, which root's PATH leaves out.
find_tool() {
  local dir IFS=:
  for dir in $PATH /usr/games; do
    if [ -n "$dir" ] && [ -f "$dir/$1" ] && [ -x "$dir/$1" ]; then
      echo "$dir/$1"
      return
    fi
  done
}

missing=()
node=$(find_tool node)
[ -n "$node" ] || missing+=(node)
[ -f node_modules/chess.js/package.json ] || missing+=(chess.js)
FAIRYMAX=${FAIRYMAX:-$(find_tool fairymax)}
GNUCHESS=${GNUCHESS:-$(find_tool gnuchess)}
[ -n "$FAIRYMAX" ] || missing+=(fairymax)
[ -n "$GNUCHESS" ] || missing+=(gnuchess)
if [ "${#missing[@]}" -gt 0 ]; then
  verdict=SKIPPED code=${QUORVEL_SKIP_CODE:-77}
  if [ -n "${CI:-}" ]; then verdict=FAILED code=1; fi
  list=$(printf ', %s' "${missing[@]}")
  echo "$verdict, missing: ${list:2} (tests/referee/install.sh installs what the tests need)"
  exit "$code"
fi
export FAIRYMAX GNUCHESS
exec "$node" selftest.js "$@"
