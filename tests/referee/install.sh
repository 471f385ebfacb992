#!/usr/bin/env bash
# Installs what the tests need besides a C++ compiler and CMake: GoogleTest
# and Python 3, the Debian engines the games are played against (fairymax,
# gnuchess), the PGN reader pgn-extract, Node.js and npm if the machine lacks
# them, and chess.js as pinned in package-lock.json. Runs as root or through
# sudo; safe to run again, quiet unless it fails, and quick when everything
# is there already.
set -euo pipefail
cd "$(dirname "$0")"

# Runs a command silently; its output is shown only when it fails.
quietly() {
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

# Whether a file (absolute path) or a program is there; programs are looked
# for as the tests look for them, on PATH and in Debian's games directory.
present() {
  local dir IFS=:
  case $1 in
    /*) [ -e "$1" ]; return ;;
  esac
  for dir in $PATH /usr/games; do
    if [ -n "$dir" ] && [ -f "$dir/$1" ] && [ -x "$dir/$1" ]; then return 0; fi
  done
  return 1
}

# chess.js at the locked version is in node_modules.
chess_js_current() {
  present node && node -e '
    const locked = require("./package-lock.json").packages["node_modules/chess.js"].version;
    process.exit(require("./node_modules/chess.js/package.json").version === locked ? 0 : 1);
  ' >/dev/null 2>&1
}

# Each Debian package with what it provides; a package is installed only when that is missing.
wanted=(
  "libgtest-dev /usr/include/gtest/gtest.h"
  "python3 python3"
  "fairymax fairymax"
  "gnuchess gnuchess"
  "pgn-extract pgn-extract"
  "nodejs node"
)
chess_js_current || wanted+=("npm npm")
missing=()
for entry in "${wanted[@]}"; do
  read -r pkg provides <<<"$entry"
  present "$provides" || missing+=("$pkg")
done

if [ "${#missing[@]}" -gt 0 ]; then
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "install.sh: no apt-get here; install these Debian packages or their equivalents: ${missing[*]}" >&2
    exit 1
  fi
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "install.sh: installing ${missing[*]} needs root or sudo" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  # sudo drops the environment, so the frontend setting goes through env.
  quietly "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  quietly "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

if ! chess_js_current; then
  quietly npm ci --no-audit --no-fund --loglevel=error
fi
