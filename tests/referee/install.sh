#!/usr/bin/env bash
# Installs what the referee needs: the Debian engines it plays against
# (fairymax, gnuchess), Node.js if the machine lacks it, and chess.js as
# pinned in package-lock.json. Safe to run again; quiet unless it fails.
set -euo pipefail
cd "$(dirname "$0")"
export DEBIAN_FRONTEND=noninteractive

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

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

# Debian packages that are not installed yet.
wanted=(fairymax gnuchess)
command -v node >/dev/null 2>&1 || wanted+=(nodejs)
command -v npm >/dev/null 2>&1 || wanted+=(npm)
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  quietly $sudo apt-get update -qq
  quietly $sudo apt-get install -y -qq "${missing[@]}"
fi

# chess.js at the locked version; "npm ci" only when it is not there yet.
locked=$(node -p 'require("./package-lock.json").packages["node_modules/chess.js"].version')
present=$(node -p 'try { require("./node_modules/chess.js/package.json").version } catch (e) { "" }')
if [ "$locked" != "$present" ]; then
  quietly npm ci --no-audit --no-fund --loglevel=error
fi
