#!/usr/bin/env bash
# The whole NVorn road on the congressional voting records: train the initial
# network on 290 records (netlearn), recall the 145 held-out records through
# the trained network (netquery), list the trained network's prototypes
# (protopairs), and count how many held-out records were recalled to their
# party.
#
# Usage: run.sh [folder of the built programs]   (default: ../../build/bin)
# Results go to results/ beside this script.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bin="${1:-$here/../../build/bin}"
for program in netlearn netquery protopairs; do
    if [[ ! -x "$bin/$program" ]]; then
        echo "run.sh: $bin/$program not found; build the toolbox first or name the folder of its programs" >&2
        exit 1
    fi
done
bin="$(cd "$bin" && pwd)"

cd "$here"
mkdir -p results
"$bin/netlearn" netlearn.par
"$bin/netquery" netquery.par
"$bin/protopairs" results/vote_trained.nvn results/vote_prototypes.dat

# A record counts as recalled to its class when the largest recalled output
# is the expected class's output and no other output equals it.
read -r correct total < <(awk '
    FNR == 1 { file++; inData = 0; row = 0 }
    /^\[Data\]/ { inData = 1; next }
    /^\[~Data\]/ { inData = 0; next }
    !inData || NF == 0 { next }
    file == 1 {                      # recalled outputs only
        outputs = NF; row++
        best = 1
        for (i = 2; i <= NF; i++) if ($i > $best) best = i
        ties = 0
        for (i = 1; i <= NF; i++) if ($i == $best) ties++
        recalled[row] = ties == 1 ? best : 0
        next
    }
    {                                # inputs, then the expected outputs
        row++
        best = 1
        for (i = 2; i <= outputs; i++) if ($(NF - outputs + i) > $(NF - outputs + best)) best = i
        if (recalled[row] == best) correct++
    }
    END { print correct + 0, row }
' results/vote_recalled.dat vote_test.dat)

log_lines=$(wc -l < results/vote_train.log)
prototypes=$(sed -n 's/^\[Rows = \([0-9]*\)\]$/\1/p' results/vote_prototypes.dat)

echo "Training log:      $here/results/vote_train.log ($log_lines records)"
echo "Trained network:   $here/results/vote_trained.nvn"
echo "Recalled outputs:  $here/results/vote_recalled.dat"
echo "Prototypes:        $here/results/vote_prototypes.dat ($prototypes rule nodes)"
awk -v c="$correct" -v t="$total" 'BEGIN {
    printf "Held-out records recalled to their class: %d of %d (%.1f%%)\n", c, t, t ? 100 * c / t : 0 }'
