#!/usr/bin/env bash
# Fisher's iris measurements as an ARFF file: tabexport converts iris.dat
# (150 rows, 4 measurements, the class as 3 one-hot outputs) with the
# parameter file of its help text into results/iris.arff, then two ARFF
# readers, scipy.io.arff and liac-arff, load it and print what they read.
#
# iris.dat was made once from iris.csv by convert_iris.py.
#
# Usage: run.sh [folder of the built programs]   (default: ../../build/bin)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bin="${1:-$here/../../build/bin}"
if [[ ! -x "$bin/tabexport" ]]; then
    echo "run.sh: $bin/tabexport not found; build the toolbox first or name the folder of its programs" >&2
    exit 1
fi
bin="$(cd "$bin" && pwd)"

cd "$here"
mkdir -p results
"$bin/tabexport" tabexport.par
echo "ARFF file: $here/results/iris.arff ($(wc -l < results/iris.arff) lines)"
# Debian's Python packages live in the system interpreter.
/usr/bin/python3 read_arff.py results/iris.arff
