#!/usr/bin/env python3
"""Converts vote.arff into the toolbox's data-file format.

Votes become categories: n = 0, y = 1, ? (not voted) = 2. The class becomes two
outputs: democrat = 1 0, republican = 0 1. Every third record (the 3rd, 6th,
...) is held out for recall; the rest is the training set.
"""
import sys

VOTE = {"'n'": "0", "'y'": "1", "?": "2"}
CLASS = {"'democrat'": ["1", "0"], "'republican'": ["0", "1"]}


def read_records(path):
    records, in_data = [], False
    for line in open(path, encoding="ascii"):
        line = line.strip()
        if not line or line.startswith("%"):
            continue
        if line.lower() == "@data":
            in_data = True
            continue
        if in_data:
            fields = line.split(",")
            records.append(([VOTE[f] for f in fields[:16]], CLASS[fields[16]]))
    return records


def write_data(path, records):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("[FormatVersion = 1.0]\n\n[DataSet]\n")
        out.write("[Rows = %d]\n[Inputs = 16]\n[ExpectedOutputs = 2]\n" % len(records))
        out.write("[GeneratedOutputs = 0]\n[Error = 0]\n\n[Data]\n")
        for inputs, outputs in records:
            out.write("".join(v + " " for v in inputs) + "  " + "".join(v + " " for v in outputs) + "\n")
        out.write("[~Data]\n\n[~DataSet]\n")


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else "vote.arff"
    records = read_records(source)
    write_data("vote_train.dat", [r for i, r in enumerate(records) if i % 3 != 2])
    write_data("vote_test.dat", [r for i, r in enumerate(records) if i % 3 == 2])


if __name__ == "__main__":
    main()
