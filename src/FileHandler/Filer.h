// Data files: one or two data sets with the same number of rows, in the
// structured-text format.
//
//   [FormatVersion = 1.0]
//
//   [DataSet]
//   [Rows = 2]
//   [Inputs = 2]
//   [ExpectedOutputs = 1]        or Labels: a label list per row instead
//   [GeneratedOutputs = 0]       or Labels
//   [Error = 0]
//
//   [Data]
//   0.5 1   0
//   0.25 2   1
//   [~Data]
//
//   [~DataSet]
//
// A row line holds the first set's inputs, two blanks, its outputs or label
// list, then (with a second set) two blanks, the second set's inputs or label
// list, two blanks and its outputs. A label list is a group such as
// [a=0.500000000 b ] (b has the value 1).
//
// The first set holds inputs and expected outputs, the second the outputs a
// network generated (its inputs) and the errors (its outputs). Operations
// answer a return code; content errors of a file raise TException.
#ifndef FILEHANDLER_FILER_H
#define FILEHANDLER_FILER_H

#include <iosfwd>
#include <memory>
#include <string>

#include "DataObject/Data.h"
#include "FileHandler/FileTools.h"
#include "KQmessage/Exception.h"

class TKQstructure;

class Filer : public FileTools {
public:
    enum : long {
        SUCCESS = 0,
        FILER_CANNOT_OPEN = -81,  // the file cannot be opened or created
        FILER_BAD_HEADER = -82,   // a malformed header, or a second set where one was asked for
        FILER_BAD_SETS = -83,     // the sets do not fit together, or there is nothing to write
    };

    // Reads a whole data file into new sets (a set is none when the header
    // declares no columns for it). The cursor of each set stands at row 0.
    // `params` carries nothing and stays the caller's.
    long LoadData(const std::string& file, std::unique_ptr<Data>& first, std::unique_ptr<Data>& second,
                  const TKQstructure* params);
    // A file of exactly one set: -82 when it holds a second one or no set.
    long LoadData(const std::string& file, std::unique_ptr<Data>& set);
    // Reads `rows` rows starting `offset` characters after the "[Data]"
    // block begin into sets of capacity `rows`; `offset` moves on past them.
    long LoadBlock(const std::string& file, long& offset, long& rows, std::unique_ptr<Data>& first,
                   std::unique_ptr<Data>& second);
    long LoadBlock(const std::string& file, long& offset, long& rows, std::unique_ptr<Data>& set);

    // Reads the header statements after the "[DataSet]" block begin. -1
    // stands for "Labels"; counts not given are 0 and a missing row count
    // is -1. Answers -82 for a malformed header; `last` receives the
    // statement that ended it.
    long ReadHeader(std::istream& in, long& inputs, long& expected, long& generated, long& errors, long& rows,
                    TStatement& last);
    // Reads one label list, "[" ... "]".
    TLabelList GetLabelList(std::istream& in);

    // Writes a whole data file through a temporary file: 0, -83 for sets
    // that cannot be written together (the file is left alone), -81 when
    // the file cannot be created. A failed write raises "Unable to write
    // file <file>: <reason>"; sets holding a value or label that is not a
    // finite number, or a label list that would read back as an end tag,
    // are refused the same way before anything is written (message-only
    // errors).
    long SaveData(const std::string& file, const Data* first, const Data* second, const TKQstructure* params);
    long SaveData(std::ostream& out, const Data* first, const Data* second, const TKQstructure* params);
    // The row lines alone; the file form appends them to the file.
    long SaveBlock(std::ostream& out, const Data* first, const Data* second, const TKQstructure* params);
    long SaveBlock(const std::string& file, const Data* first, const Data* second, const TKQstructure* params);
    // The lines up to "[Data]"; -1 for `expected` or `generated` writes
    // "Labels". -83 for a negative row count.
    long WriteHeader(std::ostream& out, long inputs, long expected, long generated, long errors, long rows);
    long WriteHeader(const std::string& file, long inputs, long expected, long generated, long errors, long rows);
    // "[~Data]", an empty line and "[~DataSet]"; the file form appends them.
    long WriteFooter(std::ostream& out);
    long WriteFooter(const std::string& file);
    void PutLabelList(std::ostream& out, const TLabelList* list);
    // Raises the error of a value or label that is not a finite number,
    // naming `file` (when not empty).
    static void CheckFinite(const std::string& file, const Data* first, const Data* second);
    // Raises the error of a label list that numbers follow in its row and
    // whose first label begins with '~': "[~" would read back as an end tag.
    static void CheckLabelLists(const std::string& file, const Data* first, const Data* second);

    // What a file holds, as a message structure:
    //   (data :rows r :inputs i :actual-outputs e :calc-outputs g :errors x)
    //   network
    //   (error :type file-read-error | bad-header | unknown-header [:header n])
    std::unique_ptr<TKQstructure> GetInfo(const std::string& file);

private:
    // Reads up to the "[Data]" block begin and makes the sets the header
    // declares, with room for `capacity` rows (negative: the header's row
    // count; never more than the rest of the input, which ends at `end`,
    // could hold), cued to row 0. Answers the header's row count.
    long ReadSets(std::istream& in, long capacity, std::unique_ptr<Data>& first, std::unique_ptr<Data>& second,
                  const char* location, const TInputEnd& end);
    void ReadRows(std::istream& in, long rows, Data* first, Data* second);
    void ReadLabelItems(std::istream& in, TLabelList& list);
    void ReadTail(std::istream& in);
    static TException NotFinite(const std::string& file, const std::string& what);
};

#endif
