#!/usr/bin/env bash
# One game through the real interface: Debian's xboard, under a virtual X
# server, plays quorvel_mp (white, many searcher threads, pondering on) against
# fairymax for a whole game on one clock. Prints the result, how the game
# ended and the engine's longest move time, read from xboard's debug log.
# Not run by CTest: a game takes a few minutes and needs xboard and Xvfb.
#
# Usage: tests/tools/xboard_game.sh [quorvel_mp] [cpus] [minutes] [directory]
#   defaults: build/quorvel_mp, 64, 1, a new temporary directory (kept).
set -euo pipefail

here="$(cd "$(dirname "$0")/../.." && pwd)"
engine="$(realpath "${1:-$here/build/quorvel_mp}")"
cpus="${2:-64}"
minutes="${3:-1}"
dir="${4:-$(mktemp -d /tmp/quorvel-xboard-XXXXXX)}"
xboard=/usr/games/xboard
fairymax=/usr/games/fairymax

for tool in "$xboard" "$fairymax" /usr/bin/xvfb-run; do
  [ -x "$tool" ] || { echo "missing $tool (apt-get install xboard fairymax xvfb)" >&2; exit 2; }
done
[ -x "$engine" ] || { echo "no engine at $engine" >&2; exit 2; }
[[ "$cpus" =~ ^[0-9]+$ && "$minutes" =~ ^[0-9]+$ ]] || { echo "cpus and minutes are whole numbers" >&2; exit 2; }

mkdir -p "$dir/quorvel" "$dir/fairymax" "$dir/home"
# A game that has not ended after twice its clock and a margin has hung.
limit=$((minutes * 120 + 120))

# Its own home keeps xboard's settings file out of the user's; sounds and
# pop-ups go to the error file instead of waiting for a person.
HOME="$dir/home" timeout "$limit" xvfb-run -a "$xboard" \
  -fcp "$engine --cpus $cpus" -fd "$dir/quorvel" \
  -scp "$fairymax" -sd "$dir/fairymax" \
  -matchGames 1 -timeControl "$minutes" -timeIncrement 0 -ponder \
  -autoCallFlag true -popupExitMessage false -popupMoveErrors false \
  -saveGameFile "$dir/game.pgn" -debug -nameOfDebugFile "$dir/xboard.debug" \
  >"$dir/xboard.out" 2>"$dir/xboard.err" || {
  echo "xboard failed or hung (exit $?); see $dir" >&2
  exit 1
}

python3 - "$dir" <<'EOF'
import re, sys

directory = sys.argv[1]
pgn = open(directory + "/game.pgn", encoding="utf-8", errors="replace").read()
result = re.search(r'\[Result "([^"]*)"\]', pgn).group(1)
comments = re.findall(r"\{([^}]*)\}", pgn)
ending = comments[-1] if comments else "?"
# Each line of the debug log starts with xboard's milliseconds. The engine's
# time for a move runs from the clock xboard sends with the opponent's move
# (or with "go") to the engine's "move" line.
asked, times = None, []
for line in open(directory + "/xboard.debug", encoding="utf-8", errors="replace"):
    m = re.match(r"(\d+) ([<>])first : (\S+)", line)
    if not m:
        continue
    ms, way, word = int(m.group(1)), m.group(2), m.group(3)
    if way == ">" and word == "time":
        asked = ms
    elif way == "<" and word == "move" and asked is not None:
        times.append((ms - asked) / 1000.0)
        asked = None
# Quorvel plays white: a loss on time is a 0-1 that xboard gave for the clock.
lost_on_time = result == "0-1" and ("time" in ending.lower() or "flag" in ending.lower())
print("result %s {%s}" % (result, ending))
print("engine moves %d, longest %.2f s, total %.1f s" % (len(times), max(times, default=0), sum(times)))
print("lost on time: %s" % ("yes" if lost_on_time else "no"))
print("files in %s" % directory)
sys.exit(1 if lost_on_time else 0)
EOF
