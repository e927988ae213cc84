#!/usr/bin/env python3
"""Converts iris.csv into the toolbox's data-file format.

iris.csv's first line gives the number of rows, the number of measurements
and the class names; every further line holds four measurements (cm) and the
class number 0, 1 or 2. The measurements become the inputs, written as the
file gives them; the class becomes three one-hot outputs: 0 = 1 0 0,
1 = 0 1 0, 2 = 0 0 1.
"""
import sys


def read_rows(path):
    with open(path, encoding="ascii") as source:
        header = source.readline().strip().split(",")
        count, measurements, classes = int(header[0]), int(header[1]), header[2:]
        rows = []
        for line in source:
            fields = line.strip().split(",")
            if not fields[0]:
                continue
            inputs = fields[:measurements]
            onehot = ["0"] * len(classes)
            onehot[int(fields[measurements])] = "1"
            rows.append((inputs, onehot))
    if len(rows) != count:
        sys.exit("%s: %d rows, the first line says %d" % (path, len(rows), count))
    return rows, measurements, len(classes)


def write_data(path, rows, inputs, outputs):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("[FormatVersion = 1.0]\n\n[DataSet]\n")
        out.write("[Rows = %d]\n[Inputs = %d]\n[ExpectedOutputs = %d]\n" % (len(rows), inputs, outputs))
        out.write("[GeneratedOutputs = 0]\n[Error = 0]\n\n[Data]\n")
        for ins, outs in rows:
            out.write("".join(v + " " for v in ins) + "  " + "".join(v + " " for v in outs) + "\n")
        out.write("[~Data]\n\n[~DataSet]\n")


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else "iris.csv"
    rows, inputs, outputs = read_rows(source)
    write_data("iris.dat", rows, inputs, outputs)


if __name__ == "__main__":
    main()
