// MF set files: one MF set list as a block of the bracketed structured-text
// format. The same block stands, twice, inside every fuzzy rule file, whose
// reader and writer call the stream forms below.
//
//   [MFList]
//   [MFListInfo] [VariablesRepresented = n] [ListName = name] [~MFListInfo]
//   per set:  [MFSet]
//             [MFSetInfo]
//             [Name=var Index=i Type=kind ]
//             [LowerBound=l UpperBound=u ]
//             [NumberOfMF = m]
//             [~MFSetInfo]
//             per MF: [MF] [Name=label Index=j Type=shape ] parameters [~MF]
//             [~MFSet]
//   [~MFList]
//
// Reals are written with seven decimals. No version statement is written;
// the reader skips one wherever it stands. A shape's parameter line is chosen
// by its type text compared without regard to case.
#ifndef FILEHANDLER_FUZZYMFFILER_H
#define FILEHANDLER_FUZZYMFFILER_H

#include <iosfwd>
#include <memory>
#include <string>

#include "fuzzy/BasicMFSet.h"

class TInputEnd;

class TFuzzyMFFiler {
public:
    // Writes the list's block. A list the reader would refuse or read
    // otherwise is refused ("Bad Parameter") before anything is written: an
    // absent name or type, an empty slot, an MF of a shape the file cannot
    // hold, or a text that would not read back as one word of the format.
    static void SaveMFList(std::ostream& out, const TMFSetList& list);
    // Writes one set's block; `index` is written as the set's Index.
    static void SaveMF(std::ostream& out, const TBasicMFSet& set, long index);

    // Reads one list block from the stream's current position and stores the
    // new list in `list` as soon as its header is read, so that after a
    // failure `list` holds the sets completed before it (later slots empty).
    // Every failure is a TException.
    static void LoadMFList(std::istream& in, std::unique_ptr<TMFSetList>& list);
    // The same for a stream whose end is known already (see TInputEnd).
    static void LoadMFList(std::istream& in, std::unique_ptr<TMFSetList>& list, const TInputEnd& end);

    // A file holding one list: written through a temporary file renamed over
    // `fileName` when complete ("Unable to create file ..." / "Unable to write
    // file ..."); read back requiring nothing after the block ("Unable to open
    // file ..." when it cannot be opened).
    static void SaveMFList(const std::string& fileName, const TMFSetList& list);
    static std::unique_ptr<TMFSetList> LoadMFList(const std::string& fileName);
};

#endif
