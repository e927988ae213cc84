/*
 * Implements the data set declared in Data.h. Its values live in two flat, zero-filled blocks of
 * doubles, one for inputs and one for outputs, plus one label list per row, all sized once at
 * construction. AppendRow picks the storage row from the fill count and the ring positions, then
 * writes it through SetRow, so appended and direct writes pass the same row check and advance the
 * change count. Cursor reads move MbrNdxCurrentRow with AdvanceCurrent and then read through the
 * row accessors, applying the stored column selections unless explicit columns are given. Bad
 * rows, columns and sizes raise a TException through Raise.
 */
#include "DataObject/Data.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "KQmessage/Exception.h"
#include "Portable/System.h"

namespace {

const char kBadParameter[] = "Bad Parameter";
const char kInvalidRow[] = "Invalid Data Row";
const char kInvalidInputColumn[] = "Invalid Input Data Column";
const char kInvalidOutputColumn[] = "Invalid Output Data Column";

// Every error this file throws comes through here, carrying the message plus the kind "Bad
// Parameter", so callers can catch one kind for all of them.
[[noreturn]] void Raise(const char* message, const char* location) {
    throw TException(message, kBadParameter, location, nullptr);
}

// Raises on the first column outside 0 .. count - 1. When n is 0 or less, nothing is checked.
void CheckColumns(long n, const long* columns, long count, const char* message, const char* location) {
    for (long i = 0; i < n; ++i)
        if (columns[i] < 0 || columns[i] >= count) Raise(message, location);
}

// The chosen columns of one side of a row (`count` columns wide), in the
// order chosen; every column is checked before any is copied.
void CopyColumns(const double* row, long count, double* v, long n, const long* columns, const char* message,
                 const char* location) {
    CheckColumns(n, columns, count, message, location);
    for (long i = 0; i < n; ++i) v[i] = row[columns[i]];
}

}  // namespace

// ---------------------------------------------------------------- TLabelList

TLabelList::TLabelList(std::string name, double value) { labels.emplace_back(std::move(name), value); }

// A linear search by exact name. For example, adding ("a", 1) and then ("a", 2) leaves one label
// "a" with value 3, not two labels.
void TLabelList::Add(const std::string& name, double value) {
    for (TLabel& label : labels) {
        if (label.name == name) {
            label.value += value;
            return;
        }
    }
    labels.emplace_back(name, value);
}

TLabel& TLabelList::LabelIndex(long i) {
    // Checked only by assert, so builds with NDEBUG do not check the index.
    assert(i >= 0 && i < LabelNum());
    return labels[static_cast<std::size_t>(i)];
}

const TLabel& TLabelList::LabelIndex(long i) const {
    assert(i >= 0 && i < LabelNum());
    return labels[static_cast<std::size_t>(i)];
}

// ---------------------------------------------------------------- Data

Data::Data(long rows, long inputs, long outputs, bool labels)
    : MbrNdxRows(rows), MbrNdxInputs(inputs), MbrNdxOutputs(outputs), MbrBlnLabels(labels) {
    // Negative sizes are rejected one at a time so the message names the bad dimension; Fits then
    // judges the whole shape.
    const char* location = "Data::Data";
    if (rows < 0) Raise(kInvalidRow, location);
    if (inputs < 0) Raise(kInvalidInputColumn, location);
    if (outputs < 0) Raise(kInvalidOutputColumn, location);
    if (!Fits(rows, inputs, outputs, labels)) Raise("Data Set Too Large For Memory", location);
    // A failed allocation raises the same error as a shape that does not fit, so callers see one
    // error for any oversized set.
    try {
        MbrDyaRtpInputs = ZeroBlock(static_cast<std::size_t>(rows * inputs));
        MbrDyaRtpOutputs = ZeroBlock(static_cast<std::size_t>(rows * outputs));
        // The label lists are sized only here, and no member resizes them later, so the pointers
        // GetLabels hands out stay valid while the set lives.
        if (labels) MbrDyaLabels.resize(static_cast<std::size_t>(rows));
    } catch (const std::bad_alloc&) {
        Raise("Data Set Too Large For Memory", location);
    }
    // The storage starts as zeros, which is what filling the set with zero
    // rows gives; the counters then start from an empty set.
}

bool Data::Fits(long rows, long inputs, long outputs, bool labels) {
    if (rows < 0 || inputs < 0 || outputs < 0) return false;
    // Every row must fit, and so must one row of each side, which callers
    // hold beside the set even when it has no rows.
    // A set larger than physical memory could never be filled.
    using Size = unsigned long long;
    Size columns = 0, values = 0, bytes = 0, labelBytes = 0;
    const Size r = static_cast<Size>(rows);
    // Each step is checked for overflow, and any overflow reports the set as not fitting. Worked:
    // 100 rows, 3 inputs, 2 outputs and no labels give 5 columns, 500 values and 4000 bytes. With
    // 0 rows the one-row minimum still counts 5 values, or 40 bytes.
    const bool fits = Portable::CheckedAdd(static_cast<Size>(inputs), static_cast<Size>(outputs), columns) &&
                      Portable::CheckedMul(columns, std::max(r, Size(1)), values) &&
                      Portable::CheckedMul(values, Size(sizeof(double)), bytes) &&
                      Portable::CheckedMul(r, Size(labels ? sizeof(TLabelList) : 0), labelBytes) &&
                      Portable::CheckedAdd(bytes, labelBytes, bytes);
    // The limit is physical memory, not free memory, so a set that fits can still fail to
    // allocate; the constructor catches that.
    return fits && bytes <= Portable::PhysicalMemory();
}

// A count of 0 gives no block. This is how a side with no columns, or a set with no rows, is
// stored; the row pointers are then null and only copies of zero values reach them.
Data::Block Data::ZeroBlock(std::size_t count) {
    if (count == 0) return nullptr;
    auto* p = static_cast<double*>(std::calloc(count, sizeof(double)));
    if (!p) throw std::bad_alloc();
    return Block(p);
}

// Fresh blocks of the same size are allocated and the values copied in, so the copy shares no
// storage with the original.
Data::Data(const Data& other)
    : MbrDyaRtpInputs(ZeroBlock(static_cast<std::size_t>(other.MbrNdxRows * other.MbrNdxInputs))),
      MbrDyaRtpOutputs(ZeroBlock(static_cast<std::size_t>(other.MbrNdxRows * other.MbrNdxOutputs))),
      MbrDyaLabels(other.MbrDyaLabels),
      MbrNdxRows(other.MbrNdxRows),
      MbrNdxDataRows(other.MbrNdxDataRows),
      MbrNdxInputs(other.MbrNdxInputs),
      MbrNdxOutputs(other.MbrNdxOutputs),
      MbrBlnLabels(other.MbrBlnLabels),
      MbrNdxFirstRow(other.MbrNdxFirstRow),
      MbrNdxLastRow(other.MbrNdxLastRow),
      MbrNdxChangeCount(other.MbrNdxChangeCount),
      MbrNdxCurrentRow(other.MbrNdxCurrentRow),
      MbrDyaInputFeatures(other.MbrDyaInputFeatures),
      MbrDyaOutputFeatures(other.MbrDyaOutputFeatures) {
    // Skipped when this side has no block, since its size is then zero.
    if (MbrDyaRtpInputs)
        std::memcpy(MbrDyaRtpInputs.get(), other.MbrDyaRtpInputs.get(),
                    sizeof(double) * static_cast<std::size_t>(MbrNdxRows * MbrNdxInputs));
    if (MbrDyaRtpOutputs)
        std::memcpy(MbrDyaRtpOutputs.get(), other.MbrDyaRtpOutputs.get(),
                    sizeof(double) * static_cast<std::size_t>(MbrNdxRows * MbrNdxOutputs));
}

Data::~Data() = default;

// Appends one zero row per storage row, so afterwards every row is filled. For example, a set of 3
// empty rows ends with rows 0, 1 and 2 filled and the newest at 2. On a full set the ring goes a
// whole turn, so first and newest end where they started. Labels are left as they are.
void Data::Initialise() {
    std::vector<double> in(static_cast<std::size_t>(MbrNdxInputs), 0.0);
    std::vector<double> out(static_cast<std::size_t>(MbrNdxOutputs), 0.0);
    for (long i = 0; i < MbrNdxRows; ++i) AppendRow(in.data(), out.data(), nullptr);
}

// The zeros written by Initialise stay in storage, but the counters and the cursor are reset so
// the next append lands in row 0. The change count keeps what Initialise added.
void Data::Purge() {
    Initialise();
    MbrNdxCurrentRow = 0;
    MbrNdxFirstRow = 0;
    MbrNdxLastRow = 0;
    MbrNdxDataRows = 0;
}

// new is used because the copy constructor is private. An empty selection here becomes no
// selection in the copy, so the copy's cursor reads can return columns this set's reads do not.
std::unique_ptr<Data> Data::Clone() const {
    std::unique_ptr<Data> copy(new Data(*this));
    if (copy->MbrDyaInputFeatures && copy->MbrDyaInputFeatures->empty()) copy->MbrDyaInputFeatures.reset();
    if (copy->MbrDyaOutputFeatures && copy->MbrDyaOutputFeatures->empty()) copy->MbrDyaOutputFeatures.reset();
    return copy;
}

// ---------------------------------------------------------------- selections

void Data::SetFeatures(long n, const long* columns) {
    // Every column is checked before the selection changes, so a bad column raises and keeps the
    // old selection. An n of 0 installs an empty selection, under which cursor reads return no
    // input values.
    assert(n >= 0);
    CheckColumns(n, columns, MbrNdxInputs, kInvalidInputColumn, "Data::SetFeatures");
    MbrDyaInputFeatures.emplace(columns, columns + n);
}

void Data::SetFeatures(long n, const long* columns, long m, const long* outColumns) {
    // Both lists are checked before either is stored, so a failure changes neither selection.
    if (n > 0) CheckColumns(n, columns, MbrNdxInputs, kInvalidInputColumn, "Data::SetFeatures");
    if (m > 0) CheckColumns(m, outColumns, MbrNdxOutputs, kInvalidOutputColumn, "Data::SetFeatures");
    if (n > 0) MbrDyaInputFeatures.emplace(columns, columns + n);
    if (m > 0) MbrDyaOutputFeatures.emplace(outColumns, outColumns + m);
}

// n is taken from the copied list, so it is 0 both with no selection and with an empty one.
void Data::GetFeatures(long& n, std::vector<long>& columns) const {
    if (MbrDyaInputFeatures) {
        columns = *MbrDyaInputFeatures;
    } else {
        columns.clear();
    }
    n = static_cast<long>(columns.size());
}

// ---------------------------------------------------------------- values

void Data::CheckRow(long row, const char* location) const {
    // Checks against the storage rows, not the filled ones, so rows not yet appended can be read
    // (as zeros) and written.
    if (!IsValidRow(row)) Raise(kInvalidRow, location);
}

void Data::CheckLabels(const char* location) const {
    if (!MbrBlnLabels) Raise("Data Set Has No Labels", location);
}

void Data::GetInputDatum(long row, long col, double& v) const {
    CheckRow(row, "Data::GetInputDatum");
    if (col < 0 || col >= MbrNdxInputs) Raise(kInvalidInputColumn, "Data::GetInputDatum");
    v = InputRow(row)[col];
}

void Data::GetOutputDatum(long row, long col, double& v) const {
    CheckRow(row, "Data::GetOutputDatum");
    if (col < 0 || col >= MbrNdxOutputs) Raise(kInvalidOutputColumn, "Data::GetOutputDatum");
    v = OutputRow(row)[col];
}

void Data::SetInputDatum(long row, long col, double v) {
    CheckRow(row, "Data::SetInputDatum");
    if (col < 0 || col >= MbrNdxInputs) Raise(kInvalidInputColumn, "Data::SetInputDatum");
    InputRow(row)[col] = v;
    // Direct writes advance the change count just as appends do.
    ++MbrNdxChangeCount;
}

void Data::SetOutputDatum(long row, long col, double v) {
    CheckRow(row, "Data::SetOutputDatum");
    if (col < 0 || col >= MbrNdxOutputs) Raise(kInvalidOutputColumn, "Data::SetOutputDatum");
    OutputRow(row)[col] = v;
    ++MbrNdxChangeCount;
}

void Data::GetInputRow(long row, double* v) const {
    CheckRow(row, "Data::GetInputRow");
    // With no input columns the row pointer is null and zero values are copied.
    std::copy_n(InputRow(row), MbrNdxInputs, v);
}

void Data::GetOutputRow(long row, double* v) const {
    CheckRow(row, "Data::GetOutputRow");
    std::copy_n(OutputRow(row), MbrNdxOutputs, v);
}

void Data::GetInputRow(long row, double* v, long n, const long* columns) const {
    CheckRow(row, "Data::GetInputRow");
    CopyColumns(InputRow(row), MbrNdxInputs, v, n, columns, kInvalidInputColumn, "Data::GetInputRow");
}

void Data::GetOutputRow(long row, double* v, long n, const long* columns) const {
    CheckRow(row, "Data::GetOutputRow");
    CopyColumns(OutputRow(row), MbrNdxOutputs, v, n, columns, kInvalidOutputColumn, "Data::GetOutputRow");
}

void Data::GetRow(long row, double* in, double* out, TLabelList** labels) {
    // Each null target is skipped. Labels go through GetLabels, so a set without labels hands back
    // null.
    if (in) GetInputRow(row, in);
    if (out) GetOutputRow(row, out);
    if (labels) GetLabels(row, labels);
}

void Data::GetLabels(long row, TLabelList** labels) {
    // The pointer is into the set's own list; edits made through it change the set without
    // advancing the change count.
    CheckRow(row, "Data::GetLabels");
    *labels = MbrBlnLabels ? &MbrDyaLabels[static_cast<std::size_t>(row)] : nullptr;
}

void Data::GetLabels(long row, const TLabelList** labels) const {
    CheckRow(row, "Data::GetLabels");
    *labels = MbrBlnLabels ? &MbrDyaLabels[static_cast<std::size_t>(row)] : nullptr;
}

void Data::SetLabels(long row, const TLabelList* list) {
    CheckRow(row, "Data::SetLabels");
    CheckLabels("Data::SetLabels");
    TLabelList& target = MbrDyaLabels[static_cast<std::size_t>(row)];
    // A null list clears the row. When the row's own list, as GetLabels hands it out, is passed
    // back, the copy is skipped.
    if (list) {
        if (&target != list) target = *list;
    } else {
        target.Clear();
    }
    ++MbrNdxChangeCount;
}

void Data::ClearLabels(long row) {
    CheckRow(row, "Data::ClearLabels");
    CheckLabels("Data::ClearLabels");
    MbrDyaLabels[static_cast<std::size_t>(row)].Clear();
    ++MbrNdxChangeCount;
}

void Data::AppendLabel(long row, double value, const std::string& name) {
    CheckRow(row, "Data::AppendLabel");
    CheckLabels("Data::AppendLabel");
    // A label whose name is already present adds to that label instead of appearing twice.
    MbrDyaLabels[static_cast<std::size_t>(row)].Add(name, value);
    ++MbrNdxChangeCount;
}

void Data::SetRow(long row, const double* in, const double* out, const TLabelList* labels) {
    CheckRow(row, "Data::SetRow");
    if (in) std::copy_n(in, MbrNdxInputs, InputRow(row));
    if (out) std::copy_n(out, MbrNdxOutputs, OutputRow(row));
    // Labels given to a set without labels are ignored here, where SetLabels would raise. When
    // labels are written, SetLabels also advances the change count, so the count rises by two.
    if (labels && MbrBlnLabels) SetLabels(row, labels);
    ++MbrNdxChangeCount;
}

void Data::GetBlock(double** in, double** out, long from, long to, long& count) const {
    count = 0;
    // from may equal the row count, which copies nothing. Rows go by storage index, not ring
    // order, and stop at the newest row's index. For example, with 5 rows and the newest at 3,
    // from 1 to 10 copies rows 1, 2 and 3, and count is 3; once the ring has wrapped, rows past
    // the newest are not reached.
    if (from < 0 || from > MbrNdxRows) Raise("Data Block Fault", "Data::GetBlock");
    long last = std::min(to, MbrNdxLastRow);
    for (long row = from; row <= last; ++row, ++count) {
        if (in) GetInputRow(row, in[count]);
        if (out) GetOutputRow(row, out[count]);
    }
}

// ---------------------------------------------------------------- appending

void Data::AppendRow(const double* in, const double* out, const TLabelList* labels) {
    // A set of no rows has nowhere to put the row.
    if (MbrNdxRows == 0) Raise(kInvalidRow, "Data::AppendRow");
    ++MbrNdxChangeCount;
    // Until the set is full, the new row takes the next unused index. After that, first and newest
    // each move one step round the ring, so the new row replaces the oldest. For example, with 3
    // rows the fourth append moves first from 0 to 1 and newest from 2 to 0.
    if (MbrNdxDataRows < MbrNdxRows) {
        MbrNdxLastRow = MbrNdxDataRows;
        ++MbrNdxDataRows;
    } else {
        MbrNdxFirstRow = (MbrNdxFirstRow + 1) % MbrNdxRows;
        MbrNdxLastRow = (MbrNdxLastRow + 1) % MbrNdxRows;
    }
    assert(MbrNdxDataRows <= MbrNdxRows);
    // SetRow advances the change count again, so each append adds at least two.
    SetRow(MbrNdxLastRow, in, out, labels);
}

void Data::AppendBlock(double** in, double** out, long n, const TLabelList* labels) {
    // A null array gives null rows. labels, when given, must hold n lists, one per row in order.
    for (long i = 0; i < n; ++i) AppendRow(in ? in[i] : nullptr, out ? out[i] : nullptr, labels ? &labels[i] : nullptr);
}

// ---------------------------------------------------------------- cursor

void Data::AdvanceCurrent(long n) {
    // Raising on an empty set also keeps the remainders below from dividing by zero.
    if (MbrNdxDataRows == 0) Raise(kInvalidRow, "Data::AdvanceCurrent");
    // The filled rows form a ring: rows 0 .. filled - 1 until the set is
    // full, all rows after that. Moves in either direction wrap around it.
    long size = MbrNdxDataRows < MbrNdxRows ? MbrNdxDataRows : MbrNdxRows;
    // Each term is reduced before adding, so a large n cannot overflow; remainders keep the sign
    // of n, hence the correction. For example, with 3 filled rows, current 0 and n = -1 give -1,
    // which becomes 2; current 2 and n = 1 give 0.
    long r = (MbrNdxCurrentRow % size + n % size) % size;
    if (r < 0) r += size;
    assert(r >= 0 && r < MbrNdxRows);
    MbrNdxCurrentRow = r;
}

void Data::GetNextRow(double* in, double* out, TLabelList** labels) {
    // After Cue the current row is the newest, so this step wraps to the oldest: index 0 before
    // the set is full, the first row after.
    AdvanceCurrent(1);
    // Labels are returned only when no input selection is in force; with one, *labels is left
    // untouched.
    GetCurrentRow(in, out, MbrDyaInputFeatures ? nullptr : labels);
}

void Data::GetNextRow(double* in, double* out, long n, const long* columns) {
    AdvanceCurrent(1);
    // The explicit columns override any stored selection for this read, and outputs come back
    // whole.
    GetCurrentRow(in, out, n, columns);
}

void Data::GetNextRow(double* in, double* out, long n, const long* columns, long m, const long* outColumns) {
    AdvanceCurrent(1);
    GetCurrentRow(in, out, n, columns, m, outColumns);
}

void Data::GetPreviousRow(double* in, double* out) {
    AdvanceCurrent(-1);
    GetCurrentRow(in, out, nullptr);
}

void Data::GetPreviousRow(double* in, double* out, long n, const long* columns) {
    AdvanceCurrent(-1);
    GetCurrentRow(in, out, n, columns);
}

void Data::GetPreviousRow(double* in, double* out, long n, const long* columns, long m, const long* outColumns) {
    AdvanceCurrent(-1);
    GetCurrentRow(in, out, n, columns, m, outColumns);
}

void Data::GetCurrentRow(double* in, double* out, TLabelList** labels) {
    // The cursor is read as it stands, checked only against the storage rows, so a set with no
    // filled rows still returns row 0's zeros.
    long row = MbrNdxCurrentRow;
    // Without an input selection, any output selection is ignored and both sides come back whole.
    // With one, outputs are cut down only when an output selection is also present, as
    // GetNumSelectedOutputs counts them.
    if (!MbrDyaInputFeatures) {
        if (in) GetInputRow(row, in);
        if (out) GetOutputRow(row, out);
    } else {
        const std::vector<long>& cols = *MbrDyaInputFeatures;
        if (in) GetInputRow(row, in, static_cast<long>(cols.size()), cols.data());
        if (out) {
            if (MbrDyaOutputFeatures) {
                const std::vector<long>& outCols = *MbrDyaOutputFeatures;
                GetOutputRow(row, out, static_cast<long>(outCols.size()), outCols.data());
            } else {
                GetOutputRow(row, out);
            }
        }
    }
    if (labels) GetLabels(row, labels);
}

void Data::GetCurrentRow(double* in, double* out, long n, const long* columns) {
    if (in) GetInputRow(MbrNdxCurrentRow, in, n, columns);
    if (out) GetOutputRow(MbrNdxCurrentRow, out);
}

void Data::GetCurrentRow(double* in, double* out, long n, const long* columns, long m, const long* outColumns) {
    // Both sides use the explicit lists and ignore the stored selections.
    if (in) GetInputRow(MbrNdxCurrentRow, in, n, columns);
    if (out) GetOutputRow(MbrNdxCurrentRow, out, m, outColumns);
}
