#!/usr/bin/env python3
"""Loads an ARFF file with two ARFF readers, scipy.io.arff and liac-arff,
and prints what each read: the relation, the attributes, the row count, the
rows per class and the first rows."""
import collections
import sys

import arff
from scipy.io import arff as scipy_arff


def show(reader, relation, attributes, rows):
    print("%s: relation %s, %d rows" % (reader, relation, len(rows)))
    for name, kind in attributes:
        print("  @ATTRIBUTE %s %s" % (name, kind))
    counts = collections.Counter(row[-1] for row in rows)
    print("  rows per class: " + ", ".join("%s %d" % item for item in sorted(counts.items())))
    for row in rows[:3]:
        print("  " + ",".join(str(v) for v in row))


def main():
    path = sys.argv[1]
    data, meta = scipy_arff.loadarff(path)
    rows = [tuple(v.decode() if isinstance(v, bytes) else float(v) for v in row) for row in data]
    kinds = [(name, meta[name][0] if meta[name][1] is None else "{%s}" % ",".join(meta[name][1]))
             for name in meta.names()]
    show("scipy.io.arff", meta.name, kinds, rows)

    with open(path, encoding="utf-8") as f:
        loaded = arff.load(f)
    kinds = [(name, kind if isinstance(kind, str) else "{%s}" % ",".join(kind))
             for name, kind in loaded["attributes"]]
    show("liac-arff", loaded["relation"], kinds, [tuple(row) for row in loaded["data"]])


if __name__ == "__main__":
    main()
