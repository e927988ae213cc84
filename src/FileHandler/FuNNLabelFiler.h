// Label files: the names of a fuzzy network's variables and MFs in the
// structured-text format, written without a version statement.
//
//   [FuNNLabels]
//
//   [StructureInfo]
//
//   [Inputs = 2]
//   [InputMF]
//   [Input=0 MF=3 ]            one group per input: its MF count
//   [Input=1 MF=3 ]
//   [~InputMF]
//
//   [Outputs = 1]
//   [OutputMF]
//   [Output=0 MF=2 ]
//   [~OutputMF]
//
//   [~StructureInfo]
//
//   [InputLabels]
//   [Input=0 Label=InputA ]    groups in any order when read
//   ...
//   [~InputLabels]
//
//   [InputMFLabels]            [Condition=c Label=... ], conditions numbered
//   [~InputMFLabels]           across all inputs
//
//   [OutputLabels]             [Output=o Label=... ]
//   [~OutputLabels]
//
//   [OutputMFLabels]           [Action=a Label=... ]
//   [~OutputMFLabels]
//
//   [~FuNNLabels]
//
// The number of groups in each block comes from the counts read before it.
// Every label is one word of the format, and two inputs, two outputs or two
// MFs of one variable never share a label without regard to case.
#ifndef FILEHANDLER_FUNNLABELFILER_H
#define FILEHANDLER_FUNNLABELFILER_H

#include <iosfwd>
#include <memory>
#include <string>

#include "FuNN/FuNNLabel.h"

class TFuNNLabelFiler {
public:
    // Writes the label set. A label set without MF counts is written with
    // MF=0 for every variable. Every name must be set and be one word, and
    // two inputs, two outputs or two MFs of one variable must not be named
    // alike without regard to case, or "Bad Parameter" is raised before
    // anything is written.
    static std::ostream& SaveLabels(std::ostream& out, const TFuNNLabel& labels);
    // The same into a file, replaced only when complete; a file that cannot
    // be created or written raises TOutputFile's error naming it.
    static void SaveLabels(const std::string& file, const TFuNNLabel& labels);

    // Reads a label file. The label set is handed to `labels` as soon as the
    // structure is read, so on a later error it holds the names read so far.
    // Content errors raise "Bad File" errors of the format's reader, the
    // label set's out-of-bounds errors, or (MF counts out of range, given
    // twice or negative; names alike without regard to case, as above)
    // this reader's own.
    static void LoadLabels(std::istream& in, std::unique_ptr<TFuNNLabel>& labels);
    // The same from a file; one that cannot be opened raises the message-only
    // error "Unable to open label file <name>".
    static void LoadLabels(const std::string& file, std::unique_ptr<TFuNNLabel>& labels);
};

#endif
