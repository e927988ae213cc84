#!/usr/bin/env bash
# The SVorn road: create a network with random weights (simplenew), list its
# prototypes (protolist), export it as a Python class (netemit) and recall one
# input through that class without the toolbox.
#
# Usage: run.sh [folder of the built programs]   (default: ../../build/bin)
# Results go to results/ beside this script.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bin="${1:-$here/../../build/bin}"
for program in simplenew protolist netemit; do
    if [[ ! -x "$bin/$program" ]]; then
        echo "run.sh: $bin/$program not found; build the toolbox first or name the folder of its programs" >&2
        exit 1
    fi
done
bin="$(cd "$bin" && pwd)"

cd "$here"
mkdir -p results
"$bin/simplenew" simplenew.par
"$bin/protolist" results/iris-SVorn.wgt results/iris-prototypes.dat
# netemit writes into the current folder, the file named after the class.
(cd results && "$bin/netemit" iris-SVorn.wgt IrisSVorn PY)

echo "Network:     $here/results/iris-SVorn.wgt"
echo "Prototypes:  $here/results/iris-prototypes.dat"
sed -n '/^\[Data\]/,/^\[~Data\]/p' results/iris-prototypes.dat
echo "Class:       $here/results/IrisSVorn.py"
if command -v python3 >/dev/null 2>&1; then
    (cd results && python3 -B -c 'from IrisSVorn import IrisSVorn; print(IrisSVorn().Recall([0.2, 0.7, 0.1, 0.5]))')
fi
