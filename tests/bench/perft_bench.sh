#!/usr/bin/env bash
# Perft as the benchmark of move generation and make/unmake: "perft 6" from the
# start position and "perft 5" of a position full of castling, pins and
# promotions, on quorvel_sp and on Debian's stockfish in the same run.
#
#   tests/bench/perft_bench.sh [build directory, default build]
#
# The build should be a Release one (cmake -S . -B build -G Ninja). stockfish
# comes from Debian's package (apt-get install stockfish); without it only
# Quorvel's times are shown.
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD=${1:-build}
ENGINE=$(realpath "$BUILD/quorvel_sp")
STOCKFISH=$(command -v stockfish || echo /usr/games/stockfish)
KIWIPETE="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

now() { date +%s.%N; }

# Runs the engine on one position (empty: the start position) to one depth; prints its last lines and the wall time.
quorvel() {
    local fen=$1 depth=$2 start end
    start=$(now)
    # Batch mode: at the end of standard input a count would stop as at "quit".
    (cd "$WORK" && "$ENGINE" --batch --command "${fen:+$fen;}perft $depth" || true) > "$WORK/out.txt"
    end=$(now)
    grep -E "^$depth\. |total nodes|moves/sec" "$WORK/out.txt" | sed 's/^/    /'
    echo "$end - $start" | bc
}

stockfish() {
    local fen=$1 depth=$2 start end position
    position=${fen:+fen $fen}
    start=$(now)
    printf 'position %s\ngo perft %s\nquit\n' "${position:-startpos}" "$depth" | "$STOCKFISH" > "$WORK/sf.txt"
    end=$(now)
    grep "Nodes searched" "$WORK/sf.txt" | sed 's/^/    /'
    echo "$end - $start" | bc
}

for run in "start position|6|" "kiwipete|5|$KIWIPETE"; do
    IFS='|' read -r name depth fen <<< "$run"
    echo "== perft $depth, $name"
    echo "  quorvel_sp:"
    q=$(quorvel "$fen" "$depth")
    echo "$q" | sed '$d'
    qt=$(echo "$q" | tail -1)
    printf '    wall %.2f s\n' "$qt"
    if [ -x "$STOCKFISH" ]; then
        echo "  stockfish:"
        s=$(stockfish "$fen" "$depth")
        echo "$s" | sed '$d'
        st=$(echo "$s" | tail -1)
        printf '    wall %.2f s\n' "$st"
        printf '  ratio %.2f\n' "$(echo "$qt / $st" | bc -l)"
    fi
done
