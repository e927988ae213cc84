// A data set: a fixed number of rows of input and output values, optionally
// with a list of named labels per row. Appends fill the rows in order and,
// once the set is full, overwrite the oldest row, so the set holds the most
// recent rows as a ring. A cursor walks the filled rows from the oldest to
// the newest; a selection of columns makes the cursor reads return only
// those columns.
#ifndef DATAOBJECT_DATA_H
#define DATAOBJECT_DATA_H

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One named real.
class TLabel {
public:
    TLabel() = default;
    TLabel(std::string name, double value) : value(value), name(std::move(name)) {}

    double value = 0.0;
    std::string name;
};

// The labels of one row, in the order they were first added.
class TLabelList {
public:
    TLabelList() = default;
    TLabelList(std::string name, double value);

    void Clear() { labels.clear(); }
    // Adds `value` to the label of exactly this name (case-sensitive), or
    // appends a new label when there is none.
    void Add(const std::string& name, double value);
    long LabelNum() const { return static_cast<long>(labels.size()); }
    // Position i must lie in 0 .. LabelNum() - 1.
    TLabel& LabelIndex(long i);
    const TLabel& LabelIndex(long i) const;

private:
    std::vector<TLabel> labels;
};

// Which columns of a set's rows a caller uses.
enum class DataColumns { InputsOnly, InputsAndOutputs };

class Data {
public:
    // `rows` rows of zeros, with an empty label list per row when `labels`
    // is set. Sizes that cannot be held in memory raise "Bad Parameter".
    Data(long rows, long inputs, long outputs, bool labels);
    // Whether a set of that shape can be held in memory (the constructor's
    // check).
    static bool Fits(long rows, long inputs, long outputs, bool labels);
    virtual ~Data();

    // Appends a row of zeros (without labels) for every row of the set.
    void Initialise();
    // Initialise, then the set counts as empty again.
    void Purge();
    // A copy of everything: rows, labels, counters, cursor and selections.
    std::unique_ptr<Data> Clone() const;

    long GetNumRows() const { return MbrNdxRows; }
    long GetNumDataRows() const { return MbrNdxDataRows; }
    long GetNumInputs() const { return MbrNdxInputs; }
    long GetNumOutputs() const { return MbrNdxOutputs; }
    bool LabelsExist() const { return MbrBlnLabels; }
    long GetChangeCount() const { return MbrNdxChangeCount; }
    void SetChangeCount(long count) { MbrNdxChangeCount = count; }
    void AdvanceChangeCount() { ++MbrNdxChangeCount; }

    // Column selections for the cursor reads. Every column must exist.
    void SetFeatures(long n, const long* columns);
    // Counts of 0 or less leave that selection as it was.
    void SetFeatures(long n, const long* columns, long m, const long* outColumns);
    // The selected input columns (none when no selection is in force).
    void GetFeatures(long& n, std::vector<long>& columns) const;
    // How many input / output values a cursor read without explicit columns
    // returns: the selection's size while one is in force, else every column.
    long GetNumSelectedInputs() const {
        return MbrDyaInputFeatures ? static_cast<long>(MbrDyaInputFeatures->size()) : MbrNdxInputs;
    }
    long GetNumSelectedOutputs() const {
        return MbrDyaInputFeatures && MbrDyaOutputFeatures ? static_cast<long>(MbrDyaOutputFeatures->size())
                                                           : MbrNdxOutputs;
    }

    // Stored values by row index.
    bool IsValidRow(long row) const { return row >= 0 && row < MbrNdxRows; }
    void GetInputDatum(long row, long col, double& v) const;
    void GetOutputDatum(long row, long col, double& v) const;
    void SetInputDatum(long row, long col, double v);
    void SetOutputDatum(long row, long col, double v);
    void GetInputRow(long row, double* v) const;
    void GetInputRow(long row, double* v, long n, const long* columns) const;
    void GetOutputRow(long row, double* v) const;
    void GetOutputRow(long row, double* v, long n, const long* columns) const;
    void GetRow(long row, double* in, double* out, TLabelList** labels);
    // The row's own list (still owned by the set), or null without labels.
    void GetLabels(long row, TLabelList** labels);
    void GetLabels(long row, const TLabelList** labels) const;
    void SetLabels(long row, const TLabelList* list);
    void ClearLabels(long row);
    void AppendLabel(long row, double value, const std::string& name);
    void SetRow(long row, const double* in, const double* out, const TLabelList* labels);
    // Copies rows `from` to min(to, newest row index) into in[k] / out[k].
    void GetBlock(double** in, double** out, long from, long to, long& count) const;

    // Appending; a full set overwrites its oldest row.
    void AppendRow(const double* in, const double* out, const TLabelList* labels);
    void AppendBlock(double** in, double** out, long n, const TLabelList* labels);

    // The cursor. After Cue the next GetNextRow returns the oldest row.
    void Cue() { MbrNdxCurrentRow = MbrNdxLastRow; }
    void ResetForGetNext() { Cue(); }
    void AdvanceCurrent(long n);
    virtual void GetNextRow(double* in, double* out, TLabelList** labels);
    void GetNextRow(double* in, double* out, long n, const long* columns);
    void GetNextRow(double* in, double* out, long n, const long* columns, long m, const long* outColumns);
    void GetPreviousRow(double* in, double* out);
    void GetPreviousRow(double* in, double* out, long n, const long* columns);
    void GetPreviousRow(double* in, double* out, long n, const long* columns, long m, const long* outColumns);
    void GetCurrentRow(double* in, double* out, TLabelList** labels);
    void GetCurrentRow(double* in, double* out, long n, const long* columns);
    void GetCurrentRow(double* in, double* out, long n, const long* columns, long m, const long* outColumns);

private:
    // A block of zeros from calloc: the system hands out untouched zero
    // pages, so a large set costs memory only as its rows are filled.
    struct FreeBlock {
        void operator()(double* p) const { std::free(p); }
    };
    using Block = std::unique_ptr<double[], FreeBlock>;
    static Block ZeroBlock(std::size_t count);

    Data(const Data& other);
    Data& operator=(const Data&) = delete;

    void CheckRow(long row, const char* location) const;
    void CheckLabels(const char* location) const;
    double* InputRow(long row) const { return MbrDyaRtpInputs ? MbrDyaRtpInputs.get() + row * MbrNdxInputs : nullptr; }
    double* OutputRow(long row) const {
        return MbrDyaRtpOutputs ? MbrDyaRtpOutputs.get() + row * MbrNdxOutputs : nullptr;
    }

    // Rows are stored contiguously: row r's inputs at r * MbrNdxInputs.
    // A side without columns has no block.
    Block MbrDyaRtpInputs;
    Block MbrDyaRtpOutputs;
    std::vector<TLabelList> MbrDyaLabels;
    long MbrNdxRows = 0;
    long MbrNdxDataRows = 0;
    long MbrNdxInputs = 0;
    long MbrNdxOutputs = 0;
    bool MbrBlnLabels = false;
    long MbrNdxFirstRow = 0;
    long MbrNdxLastRow = 0;
    long MbrNdxChangeCount = 0;
    long MbrNdxCurrentRow = 0;
    // A selection is in force when present; an empty one selects no column.
    std::optional<std::vector<long>> MbrDyaInputFeatures;
    std::optional<std::vector<long>> MbrDyaOutputFeatures;
};

#endif
