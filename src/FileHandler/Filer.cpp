/*
 * Reads and writes data files in the bracketed format: a DataSet block with a header of counts,
 * then a Data block of rows. Each row holds a first set's inputs and then its outputs or label
 * list, followed by a second set's label list or inputs and then its outputs. Loading opens the
 * file with a large buffer. ReadSets then checks the begin tags and header and sizes the sets by
 * the bytes left, ReadRows appends the rows, and ReadTail checks the end tags. Saving checks the
 * values and label names, then writes the header, the rows and the footer; the file forms of
 * SaveBlock and WriteFooter append to an existing file.
 */
#include "FileHandler/Filer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <istream>
#include <ostream>
#include <streambuf>
#include <vector>

#include "FileHandler/OutputFile.h"
#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "Portable/Portable.h"
#include "Portable/System.h"

namespace {

constexpr int kEof = std::char_traits<char>::eof();

// Writes "[", then each label's name followed by a blank, with "=value" (9 decimals) only when the
// value is not 1.0, and finally "] "; a null list gives "[] ". ReadLabelItems reads a name without
// a value as 1.0, so leaving out "=1" still reads back the same.
void AppendLabelList(std::string& line, const TLabelList* list) {
    line += '[';
    if (list) {
        for (long i = 0; i < list->LabelNum(); ++i) {
            const TLabel& label = list->LabelIndex(i);
            line += label.name;
            if (label.value != 1.0) {
                line += '=';
                Portable::AppendFixed(line, label.value, 9);
            }
            line += ' ';
        }
    }
    line += "] ";
}

// Opens a data file to read with a buffer of 64 KiB, in which the rows are
// scanned in place; `space` must outlive the stream.
bool OpenRows(std::ifstream& in, std::vector<char>& space, const std::string& file, TInputEnd& end) {
    // The buffer is handed over before the file opens, because a filebuf is only bound to honour
    // setbuf before any I/O.
    space.resize(1 << 16);
    in.rdbuf()->pubsetbuf(space.data(), static_cast<std::streamsize>(space.size()));
    return FileTools::OpenInput(in, file, end);
}

// The row count to write, or -83 when the sets cannot be written together.
long RowsToWrite(const Data* first, const Data* second) {
    // Having neither set leaves nothing to write.
    if (!first && !second) return Filer::FILER_BAD_SETS;
    if (first && second && first->GetNumDataRows() != second->GetNumDataRows()) return Filer::FILER_BAD_SETS;
    // Labels stand in place of the first set's outputs and of the second
    // set's inputs.
    if (first && first->LabelsExist() && first->GetNumOutputs() != 0) return Filer::FILER_BAD_SETS;
    if (second && second->LabelsExist() && second->GetNumInputs() != 0) return Filer::FILER_BAD_SETS;
    // When both sets are present their row counts are equal here, so either one gives the count.
    long rows = first ? first->GetNumDataRows() : second->GetNumDataRows();
    for (const Data* set : {first, second}) {
        if (!set || !set->LabelsExist()) continue;
        // Every label name must read back as a single word; for example, a name "a b" or "x=1"
        // refuses the whole pair.
        for (long r = 0; r < rows; ++r) {
            const TLabelList* list = nullptr;
            set->GetLabels(r, &list);
            for (long i = 0; i < list->LabelNum(); ++i)
                if (!FileTools::IsWord(list->LabelIndex(i).name)) return Filer::FILER_BAD_SETS;
        }
    }
    return rows;
}

// A label list that numbers follow in its row is read in place, where "[~"
// is the format's end tag, so such a list cannot begin with a label whose
// name begins with '~'. (A list that ends the row is read character by
// character and takes it.) The first such name, or null.
const std::string* EndTagLabel(const Data* first, const Data* second, long rows) {
    // These conditions match ReadRows: the first set's list is followed by numbers when the second
    // set has any inputs or outputs, and the second set's list (in place of its inputs) is
    // followed by numbers when that set has outputs.
    const bool after1 = second && second->GetNumInputs() + second->GetNumOutputs() > 0;
    const bool after2 = second && second->GetNumOutputs() > 0;
    for (const auto& [set, followed] : {std::pair{first, after1}, std::pair{second, after2}}) {
        if (!set || !set->LabelsExist() || !followed) continue;
        for (long r = 0; r < rows; ++r) {
            const TLabelList* list = nullptr;
            set->GetLabels(r, &list);
            // rfind at position 0 is a prefix test. For example, a list whose first label is "~x",
            // followed by the second set's 2 outputs, would read back as "[~x", so that name is
            // returned.
            if (list->LabelNum() > 0 && list->LabelIndex(0).name.rfind('~', 0) == 0) return &list->LabelIndex(0).name;
        }
    }
    return nullptr;
}

// One set's part of row `r`: its inputs or outputs, or its label list.
enum class Part { Inputs, Outputs, Labels };

// `values` is a buffer that the caller reuses from row to row, so repeated rows do not allocate.
void AppendPart(std::string& line, const Data& set, long r, Part part, std::vector<double>& values) {
    if (part == Part::Labels) {
        const TLabelList* list = nullptr;
        set.GetLabels(r, &list);
        AppendLabelList(line, list);
        return;
    }
    if (part == Part::Inputs) {
        values.resize(static_cast<std::size_t>(set.GetNumInputs()));
        set.GetInputRow(r, values.data());
    } else {
        values.resize(static_cast<std::size_t>(set.GetNumOutputs()));
        set.GetOutputRow(r, values.data());
    }
    for (double v : values) {
        Portable::AppendGeneralInRange(line, v, 15);
        line += ' ';
    }
}

// Each row is built whole in `line` and written with one call. Parts are separated by two blanks,
// in the order the header declares: first inputs, first outputs or labels, second labels or
// inputs, second outputs.
void WriteRows(std::ostream& out, const Data* first, const Data* second, long rows) {
    std::vector<double> values;
    std::string line;
    for (long r = 0; r < rows; ++r) {
        line.clear();
        if (first) {
            AppendPart(line, *first, r, Part::Inputs, values);
            line += "  ";
            AppendPart(line, *first, r, first->LabelsExist() ? Part::Labels : Part::Outputs, values);
        }
        if (second) {
            line += "  ";
            AppendPart(line, *second, r, second->LabelsExist() ? Part::Labels : Part::Inputs, values);
            line += "  ";
            AppendPart(line, *second, r, Part::Outputs, values);
        }
        line += '\n';
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
}

}  // namespace

// ---------------------------------------------------------------- reading

long Filer::ReadHeader(std::istream& in, long& inputs, long& expected, long& generated, long& errors, long& rows,
                       TStatement& last) {
    // Counts that are absent stay 0, while rows stays -1 so that callers can tell a header without
    // Rows.
    inputs = expected = generated = errors = 0;
    rows = -1;
    // Inputs, ExpectedOutputs, GeneratedOutputs and Error come in this order,
    // each at most once; Rows may stand anywhere, as often as it likes.
    static const char* const kOrder[] = {"Inputs", "ExpectedOutputs", "GeneratedOutputs", "Error"};
    long* const targets[] = {&inputs, &expected, &generated, &errors};
    int next = 0;
    for (;;) {
        // Statements are read until one is not a closed tagged value. That statement goes back in
        // `last`, where ReadSets expects the [Data] begin.
        TStatement s = GetStatement("", in, false);
        if (s.type != StateTagVal || s.open) {
            bool open = s.type == StateTagVal;
            last = std::move(s);
            return open ? FILER_BAD_HEADER : SUCCESS;
        }
        const std::string& tag = *s.tag;
        // "Labels" becomes -1 and any other value must be an integer, or str2long raises.
        long value = Portable::EqualNoCase(*s.value, "Labels") ? -1 : str2long(in, *s.value);
        if (Portable::EqualNoCase(tag, "Rows")) {
            // Only ExpectedOutputs and GeneratedOutputs may say Labels; Rows, Inputs and Error may
            // not.
            if (value < 0) throw TException("No labels in inputs", "", "Filer::ReadHeader", nullptr);
            rows = value;
            continue;
        }
        int slot = 0;
        while (slot < 4 && !Portable::EqualNoCase(tag, kOrder[slot])) ++slot;
        // For example, with Inputs, Error, ExpectedOutputs, Error sets next to 4, so
        // ExpectedOutputs (slot 1) is out of order and is refused.
        if (slot == 4 || slot < next) {
            last = std::move(s);
            return FILER_BAD_HEADER;
        }
        if ((slot == 0 || slot == 3) && value < 0)
            throw TException("No labels in inputs", "", "Filer::ReadHeader", nullptr);
        *targets[slot] = value;
        // Because next moves past the matched slot, a repeated tag is refused as out of order.
        next = slot + 1;
    }
}

// Returns the row count the file declares. A negative `capacity` asks for room for all of those
// rows; any other value is the most rows reserved.
long Filer::ReadSets(std::istream& in, long capacity, std::unique_ptr<Data>& first, std::unique_ptr<Data>& second,
                     const char* location, const TInputEnd& end) {
    first.reset();
    second.reset();
    GetStateBegin(GetStatement("", in, false), in, "DATASET");
    long inputs, expected, generated, errors, rows;
    TStatement last;
    long rc = ReadHeader(in, inputs, expected, generated, errors, rows, last);
    if (rc == SUCCESS && rows < 0) BadFile("[Rows = <integer>] expected", location);
    // A header that ReadHeader refused ends in a tagged value, which fails here.
    GetStateBegin(std::move(last), in, "DATA");
    if (rows < 0) BadFile("[Rows = <integer>] expected", location);
    // -1 when the end of the input is unknown, which turns off the bound below.
    const long remaining = end.BytesLeft(in).value_or(-1);

    if (capacity < 0) capacity = rows;
    // A count of -1 marks a set whose outputs (first) or inputs (second) are replaced by labels.
    // After that mark is kept, the counts are raised to 0 so they can be summed.
    bool labels1 = expected == -1, labels2 = generated == -1;
    expected = std::max(expected, 0L);
    generated = std::max(generated, 0L);
    // A declared count reserves only what the rest of the file could fill:
    // every value takes a character at least and a label list two, so a
    // larger count fails on reading anyway, with its own error. That holds
    // for the width too: a file too short for one row reserves no row.
    // Counts near the largest integer overflow the width; a shape that wide
    // is beyond memory anyway.
    long perRow = 2 * (labels1 + labels2);
    for (long count : {inputs, expected, generated, errors}) {
        if (!Portable::CheckedAdd(perRow, count, perRow)) BadFile("Data Set Too Large For Memory", location);
    }
    // A width of 0 means rows hold nothing to read, so there is no byte bound.
    if (remaining >= 0 && perRow > 0) {
        // A shape beyond memory is refused as such, whatever the file holds.
        if (!Data::Fits(capacity, inputs, expected, labels1) || !Data::Fits(capacity, generated, errors, labels2))
            BadFile("Data Set Too Large For Memory", location);
        capacity = std::min(capacity, remaining / perRow);
    }
    try {
        // A set is built only when some count or a label mark asks for it, so a file declaring
        // only counts of 0 gives no sets.
        if (inputs != 0 || expected != 0 || labels1)
            first = std::make_unique<Data>(capacity, inputs, expected, labels1);
        if (generated != 0 || errors != 0 || labels2)
            second = std::make_unique<Data>(capacity, generated, errors, labels2);
    } catch (const TException& e) {
        // Only a row count beyond memory gets here: the counts are checked.
        BadFile(e.Message() ? *e.Message() : "Data Set Too Large For Memory", location);
    }
    if (first) first->Cue();
    if (second) second->Cue();
    return rows;
}

// Called after the list's "[" has been taken. Items are read as unbracketed group statements. Each
// comes back open until the one the "]" closes, which ends the list.
void Filer::ReadLabelItems(std::istream& in, TLabelList& list) {
    int c = SkipBlanks(in);
    if (c == kEof) BadFile(kUnexpectedEnd, "Filer::GetLabelList");
    if (c == ']') {
        in.rdbuf()->sbumpc();
        return;
    }
    for (;;) {
        TStatement s = GetStatement("", in, true);
        if (s.type == StateBegin)
            list.Add(*s.tag, 1.0);
        else if (s.type == StateTagVal)
            list.Add(*s.tag, str2double(in, *s.value));
        else if (s.type == StateEnd)
            BadFile(kUnexpectedEnd, "Filer::GetLabelList");
        else
            BadFile("Label expected", "Filer::GetLabelList");
        if (!s.open) return;
    }
}

TLabelList Filer::GetLabelList(std::istream& in) {
    std::streambuf* sb = in.rdbuf();
    for (;;) {
        int c = SkipBlanks(in);
        if (c == kEof) BadFile(kUnexpectedEnd, "Filer::GetLabelList");
        // snextc moves past the '/' and peeks at the next character. A '/' that is not followed by
        // '*' stays as c and fails as "Label list expected".
        if (c == '/' && sb->snextc() == '*') {
            // The '*' stays unread, so "/*/" is already a whole comment here.
            GetComment(in);
            continue;
        }
        if (c != '[') BadFile("Label list expected", "Filer::GetLabelList");
        sb->sbumpc();
        break;
    }
    TLabelList list;
    ReadLabelItems(in, list);
    return list;
}

void Filer::ReadRows(std::istream& in, long rows, Data* first, Data* second) {
    if (!first && !second) return;  // nothing stands in the rows
    bool labels1 = first && first->LabelsExist(), labels2 = second && second->LabelsExist();
    long nIn1 = first ? first->GetNumInputs() : 0, nOut1 = first ? first->GetNumOutputs() : 0;
    long nIn2 = second ? second->GetNumInputs() : 0, nOut2 = second ? second->GetNumOutputs() : 0;
    // A row's values are kept as they are read: a declared width the file
    // cannot fill costs what was read of it.
    std::vector<double> in1, out1, in2, out2;
    // Values are read inside the "Data" block, so a statement or end tag where a number belongs
    // fails as a misplaced statement.
    auto read = [this, &in](std::vector<double>& values, long count) {
        values.clear();
        GetTokenDoubles("Data", in, count, values);
    };
    TLabelList list1, list2;
    for (long r = 0; r < rows; ++r) {
        read(in1, nIn1);
        read(out1, nOut1);
        // A label list stands either where its set's outputs (first set) or
        // inputs (second set) would, or after all numbers of the row.
        bool early1 = labels1 && nIn2 + nOut2 > 0 && TakeSpecial(in, '[');
        // TakeSpecial does not take "[~", so an end tag in that place is left for the number
        // reads, which then refuse it.
        if (early1) {
            // Lists are reused from row to row, so they are cleared before being filled in place;
            // GetLabelList returns a fresh list instead.
            list1.Clear();
            ReadLabelItems(in, list1);
        }
        bool early2 = labels2 && nOut2 > 0 && TakeSpecial(in, '[');
        if (early2) {
            list2.Clear();
            ReadLabelItems(in, list2);
        }
        read(in2, nIn2);
        read(out2, nOut2);
        if (first) {
            // A list that ends the row is read here, the first set's before the second's, matching
            // the order WriteRows writes them in.
            if (labels1 && !early1) list1 = GetLabelList(in);
            first->AppendRow(in1.data(), out1.data(), labels1 ? &list1 : nullptr);
        }
        if (second) {
            if (labels2 && !early2) list2 = GetLabelList(in);
            second->AppendRow(in2.data(), out2.data(), labels2 ? &list2 : nullptr);
        }
    }
}

// The empty block name makes the last check accept only the end of the input, so text after
// [~DataSet] is refused.
void Filer::ReadTail(std::istream& in) {
    GetStateEnd(GetStatement("Data", in, false), in);
    GetStateEnd(GetStatement("DataSet", in, false), in);
    GetStateEnd(GetStatement("", in, false), in);
}

long Filer::LoadData(const std::string& file, std::unique_ptr<Data>& first, std::unique_ptr<Data>& second,
                     const TKQstructure*) {
    // `space` is declared before `in` so that it is destroyed after the stream that uses it as a
    // buffer.
    std::vector<char> space;
    std::ifstream in;
    TInputEnd end;
    if (!OpenRows(in, space, file, end)) return FILER_CANNOT_OPEN;
    long rows = ReadSets(in, -1, first, second, "Filer::LoadData", end);
    ReadRows(in, rows, first.get(), second.get());
    ReadTail(in);
    return SUCCESS;
}

long Filer::LoadData(const std::string& file, std::unique_ptr<Data>& set) {
    std::unique_ptr<Data> second;
    long rc = LoadData(file, set, second, nullptr);
    if (rc != SUCCESS) return rc;
    // The one-set form loads the whole file first, then refuses a file that holds a second set or
    // no first set.
    return (second || !set) ? FILER_BAD_HEADER : SUCCESS;
}

// `rows` is both the room reserved and the number of rows read; `offset` counts bytes from the
// first row.
long Filer::LoadBlock(const std::string& file, long& offset, long& rows, std::unique_ptr<Data>& first,
                      std::unique_ptr<Data>& second) {
    if (offset < 0 || rows < 0) return FILER_BAD_SETS;
    std::vector<char> space;
    std::ifstream in;
    TInputEnd end;
    if (!OpenRows(in, space, file, end)) return FILER_CANNOT_OPEN;
    ReadSets(in, rows, first, second, "Filer::LoadBlock", end);
    // start is the position just after [Data], so offsets stay valid no matter how long the header
    // is.
    std::streamoff start = in.tellg();
    in.seekg(offset, std::ios::cur);
    ReadRows(in, rows, first.get(), second.get());
    in.clear();  // a block may end at the very end of the input
    // On return, offset points past the rows just read. For example, reading 100 rows from offset
    // 0 gives the byte length of those rows, and passing it back reads the next 100.
    offset = static_cast<long>(static_cast<std::streamoff>(in.tellg()) - start);
    return SUCCESS;
}

long Filer::LoadBlock(const std::string& file, long& offset, long& rows, std::unique_ptr<Data>& set) {
    std::unique_ptr<Data> second;
    long rc = LoadBlock(file, offset, rows, set, second);
    if (rc != SUCCESS) return rc;
    return (second || !set) ? FILER_BAD_HEADER : SUCCESS;
}

// Reads only the first block begin and, for a data set, its header, so no rows are parsed. Counts
// that say Labels come back as -1.
std::unique_ptr<TKQstructure> Filer::GetInfo(const std::string& file) {
    std::ifstream in;
    if (!FileTools::OpenInput(in, file)) return TKQstructure::ErrorMessage("file-read-error");
    // A null name accepts any block begin, so the returned tag decides the kind of file.
    std::string name = GetStateBegin(GetStatement("", in, false), in, nullptr);
    if (Portable::EqualNoCase(name, "DataSet")) {
        long inputs, expected, generated, errors, rows;
        TStatement last;
        if (ReadHeader(in, inputs, expected, generated, errors, rows, last) != SUCCESS)
            return TKQstructure::ErrorMessage("bad-header");
        auto info = std::make_unique<TKQstructure>("data");
        info->AssignRef("rows", rows);
        info->AssignRef("inputs", inputs);
        info->AssignRef("actual-outputs", expected);
        info->AssignRef("calc-outputs", generated);
        info->AssignRef("errors", errors);
        return info;
    }
    if (Portable::EqualNoCase(name, "Network")) return std::make_unique<TKQstructure>("network");
    auto info = TKQstructure::ErrorMessage("unknown-header");
    info->AssignRef("header", name);
    return info;
}

// ---------------------------------------------------------------- writing

void Filer::PutLabelList(std::ostream& out, const TLabelList* list) {
    std::string text;
    AppendLabelList(text, list);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Expected or generated counts of -1 are written as "Labels", the form ReadHeader turns back into
// -1. Rows comes before Inputs, and the reader accepts it anywhere.
long Filer::WriteHeader(std::ostream& out, long inputs, long expected, long generated, long errors, long rows) {
    if (rows < 0) return FILER_BAD_SETS;
    PutStateVersion(out);
    PutStateBegin(out, "DataSet", true);
    PutStateTagVal(out, "Rows", rows, true);
    PutStateTagVal(out, "Inputs", inputs, true);
    if (expected == -1)
        PutStateTagVal(out, "ExpectedOutputs", std::string_view("Labels"), true);
    else
        PutStateTagVal(out, "ExpectedOutputs", expected, true);
    if (generated == -1)
        PutStateTagVal(out, "GeneratedOutputs", std::string_view("Labels"), true);
    else
        PutStateTagVal(out, "GeneratedOutputs", generated, true);
    PutStateTagVal(out, "Error", errors, true);
    PutBlankLine(out);
    PutStateBegin(out, "Data", true);
    return SUCCESS;
}

long Filer::WriteHeader(const std::string& file, long inputs, long expected, long generated, long errors, long rows) {
    if (rows < 0) return FILER_BAD_SETS;
    TOutputFile out(file);
    if (!out.IsOpen()) return FILER_CANNOT_OPEN;
    WriteHeader(out.Stream(), inputs, expected, generated, errors, rows);
    // A failed commit throws the output file's own write error instead of returning a code.
    if (!out.Commit()) throw out.WriteError();
    return SUCCESS;
}

long Filer::WriteFooter(std::ostream& out) {
    PutStateEnd(out, "Data");
    PutBlankLine(out);
    PutStateEnd(out, "DataSet");
    return SUCCESS;
}

long Filer::WriteFooter(const std::string& file) {
    // Opened to append, so the footer follows rows written earlier by the appending SaveBlock.
    std::ofstream out(file, std::ios::out | std::ios::app);
    if (!out.is_open()) return FILER_CANNOT_OPEN;
    WriteFooter(out);
    out.close();
    // close flushes the stream, so a write error shows up in fail() only after this point.
    return out.fail() ? FILER_CANNOT_OPEN : SUCCESS;
}

// Writes rows only, with no header or footer and no check that values are finite.
long Filer::SaveBlock(std::ostream& out, const Data* first, const Data* second, const TKQstructure*) {
    long rows = RowsToWrite(first, second);
    if (rows < 0 || EndTagLabel(first, second, rows)) return FILER_BAD_SETS;
    WriteRows(out, first, second, rows);
    return SUCCESS;
}

long Filer::SaveBlock(const std::string& file, const Data* first, const Data* second, const TKQstructure* params) {
    const long rows = RowsToWrite(first, second);
    // The checks run before the file is opened, so a refused pair does not create or extend the
    // file.
    if (rows < 0 || EndTagLabel(first, second, rows)) return FILER_BAD_SETS;
    std::ofstream out(file, std::ios::out | std::ios::app);
    if (!out.is_open()) return FILER_CANNOT_OPEN;
    SaveBlock(out, first, second, params);
    out.close();
    return out.fail() ? FILER_CANNOT_OPEN : SUCCESS;
}

void Filer::CheckFinite(const std::string& file, const Data* first, const Data* second) {
    std::vector<double> values;
    for (const Data* set : {first, second}) {
        if (!set) continue;
        const long rows = set->GetNumDataRows();
        for (long r = 0; r < rows; ++r) {
            // side 0 takes a row's inputs and side 1 its outputs. An empty side is skipped so that
            // no row is fetched into an empty buffer.
            for (int side = 0; side < 2; ++side) {
                values.resize(static_cast<std::size_t>(side == 0 ? set->GetNumInputs() : set->GetNumOutputs()));
                if (values.empty()) continue;
                if (side == 0)
                    set->GetInputRow(r, values.data());
                else
                    set->GetOutputRow(r, values.data());
                for (double v : values)
                    if (!std::isfinite(v)) throw NotFinite(file, "the data set holds a value");
            }
            if (set->LabelsExist()) {
                const TLabelList* list = nullptr;
                set->GetLabels(r, &list);
                for (long i = 0; i < list->LabelNum(); ++i)
                    if (!std::isfinite(list->LabelIndex(i).value)) throw NotFinite(file, "the data set holds a label");
            }
        }
    }
}

void Filer::CheckLabelLists(const std::string& file, const Data* first, const Data* second) {
    const long rows = RowsToWrite(first, second);
    if (rows < 0) return;  // refused with its return code
    // Uses the same row count and rule as SaveBlock, but turns a refused label into an exception
    // that names it.
    if (const std::string* name = EndTagLabel(first, second, rows))
        throw TException((file.empty() ? std::string("Unable to write data") : "Unable to write file " + file) +
                         ": the data set holds a label list beginning with \"" + *name +
                         "\", which would read back as an end tag");
}

TException Filer::NotFinite(const std::string& file, const std::string& what) {
    // No reader takes inf or nan back: such a file could never be read.
    std::string message = file.empty() ? "Unable to write data" : "Unable to write file " + file;
    return TException(message + ": " + what + " that is not a finite number");
}

long Filer::SaveData(std::ostream& out, const Data* first, const Data* second, const TKQstructure* params) {
    long rows = RowsToWrite(first, second);
    if (rows < 0) return FILER_BAD_SETS;
    // Both checks run before anything is written, so a refused set leaves the stream untouched.
    CheckFinite(std::string(), first, second);
    CheckLabelLists(std::string(), first, second);
    long inputs = 0, expected = 0, generated = 0, errors = 0;
    if (first) {
        inputs = first->GetNumInputs();
        expected = first->LabelsExist() ? -1 : first->GetNumOutputs();
    }
    if (second) {
        // The second set's label list replaces its inputs, so GeneratedOutputs counts those
        // inputs, or says Labels.
        generated = second->LabelsExist() ? -1 : second->GetNumInputs();
        errors = second->GetNumOutputs();
    }
    WriteHeader(out, inputs, expected, generated, errors, rows);
    SaveBlock(out, first, second, params);
    WriteFooter(out);
    return SUCCESS;
}

long Filer::SaveData(const std::string& file, const Data* first, const Data* second, const TKQstructure* params) {
    if (RowsToWrite(first, second) < 0) return FILER_BAD_SETS;
    CheckFinite(file, first, second);
    CheckLabelLists(file, first, second);
    // The checks come before TOutputFile, so a refused set creates no file; the written text takes
    // effect only through Commit.
    TOutputFile out(file);
    if (!out.IsOpen()) return FILER_CANNOT_OPEN;
    SaveData(out.Stream(), first, second, params);
    if (!out.Commit()) throw out.WriteError();
    return SUCCESS;
}
