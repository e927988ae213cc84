#!/usr/bin/env bash
# The whole fuzzy road: create a new iris-shaped EFuNN (fuzzynew), write its
# default labels (labeldump) and the MF sets they name (shapeset), extract its
# fuzzy rules (rulemine), turn the rules into an SVorn network (ruleinsert),
# list that network's exemplars (protolist), export it as a Python class
# (netemit) and recall one input through that class without the toolbox.
#
# Usage: run.sh [folder of the built programs]   (default: ../../build/bin)
# Results go to results/ beside this script.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bin="${1:-$here/../../build/bin}"
for program in fuzzynew labeldump shapeset rulemine ruleinsert protolist netemit; do
    if [[ ! -x "$bin/$program" ]]; then
        echo "run.sh: $bin/$program not found; build the toolbox first or name the folder of its programs" >&2
        exit 1
    fi
done
bin="$(cd "$bin" && pwd)"

cd "$here"
mkdir -p results
"$bin/fuzzynew" iris-fuzzynew.par
"$bin/labeldump" results/iris.efn results/iris.lbl
"$bin/shapeset" shapeset.par
"$bin/rulemine" results/iris.efn results/iris.lbl results/iris.rul
# Each MF is defuzzified by its centroid, sampled in 10 steps.
"$bin/ruleinsert" results/iris.rul results/iris-rules.svn 10
"$bin/protolist" results/iris-rules.svn results/iris-prototypes.dat
# netemit writes into the current folder, the file named after the class.
(cd results && "$bin/netemit" iris-rules.svn IrisRules PY)

echo "EFuNN:       $here/results/iris.efn"
echo "Labels:      $here/results/iris.lbl"
echo "MF sets:     $here/results/iris-in.mf $here/results/iris-out.mf"
echo "Rules:       $here/results/iris.rul"
sed -n '/^\[RuleList\]/,/^\[~RuleList\]/p' results/iris.rul
echo "SVorn:       $here/results/iris-rules.svn"
echo "Prototypes:  $here/results/iris-prototypes.dat"
sed -n '/^\[Data\]/,/^\[~Data\]/p' results/iris-prototypes.dat
echo "Class:       $here/results/IrisRules.py"
if command -v python3 >/dev/null 2>&1; then
    (cd results && python3 -B -c 'from IrisRules import IrisRules; print(IrisRules().Recall([0.2, 0.7, 0.1, 0.5]))')
fi
