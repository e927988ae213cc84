/*
 * Implements MF sets and set lists: every index is checked before a slot is read or written, each
 * slot owns its shape through a unique_ptr, and clones are deep. A set's slot vector is sized
 * once, in the constructor, and never changes length. A list's vector starts empty and grows only
 * as SetMFSet fills slots up to the declared count. GetMFSet therefore treats an index that is
 * within the count but past the vector as an empty slot.
 */
#include "fuzzy/BasicMFSet.h"

#include <utility>

#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"

namespace {

// The sign test comes first, so a negative index is caught before the cast to size_t; cast first,
// -1 would become a huge count that passes the bound.
bool Outside(long index, std::size_t count) { return index < 0 || static_cast<std::size_t>(index) >= count; }

}  // namespace

// ------------------------------------------------------------- TBasicMFSet

TBasicMFSet::TBasicMFSet(std::optional<std::string> type, std::optional<std::string> name, long numberOfMF,
                         double lowerBound, double upperBound)
    : name_(std::move(name)), type_(std::move(type)), lowerBound_(lowerBound), upperBound_(upperBound) {
    // Checked before the resize, because a negative count converted to size_t would request an
    // enormous vector.
    if (numberOfMF < 0) throw TException("Negative number of MFs", "Invalid Parameter", "TBasicMFSet::TBasicMFSet");
    mfs_.resize(static_cast<std::size_t>(numberOfMF));
}

void TBasicMFSet::CheckMFIndex(long index, const char* location) const {
    if (Outside(index, mfs_.size())) throw TException("Bad MF Number", "Invalid Parameter", location);
}

TBasicMF* TBasicMFSet::GetMF(long index) const {
    CheckMFIndex(index, "TBasicMFSet::GetMF");
    return mfs_[static_cast<std::size_t>(index)].get();
}

void TBasicMFSet::SetMF(long index, std::unique_ptr<TBasicMF>&& mf) {
    CheckMFIndex(index, "TBasicMFSet::SetMF");
    mfs_[static_cast<std::size_t>(index)] = std::move(mf);
}

long TBasicMFSet::ActivateAll(double x, std::vector<double>& degrees) const {
    degrees.resize(mfs_.size());
    for (std::size_t i = 0; i < mfs_.size(); ++i) degrees[i] = mfs_[i] ? mfs_[i]->Activate(x) : 0.0;
    return NumberOfMF();
}

std::unique_ptr<TBasicMFSet> TBasicMFSet::Clone() const {
    // The copy starts with the same slot count, all slots empty; only filled slots are cloned into
    // it, so empty ones stay null.
    auto copy = std::make_unique<TBasicMFSet>(type_, name_, NumberOfMF(), lowerBound_, upperBound_);
    for (std::size_t i = 0; i < mfs_.size(); ++i)
        if (mfs_[i]) copy->mfs_[i] = mfs_[i]->Clone();
    return copy;
}

// -------------------------------------------------------------- TMFSetList

TMFSetList::TMFSetList(long variables, std::optional<std::string> name)
    : variables_(variables), listName_(std::move(name)) {
    if (variables < 0) throw TException("Negative number of MF sets", "Bad Parameter", "TMFSetList::TMFSetList");
}

void TMFSetList::CheckSetIndex(long index, const char* location) const {
    // Compared against the declared count, not sets_.size(), so any slot up to the count is valid
    // even before it has been filled.
    if (index < 0 || index >= variables_) throw TException("Invalid MF set number", "Bad Parameter", location);
}

TBasicMFSet* TMFSetList::GetMFSet(long index) const {
    CheckSetIndex(index, "TMFSetList::GetMFSet");
    const auto at = static_cast<std::size_t>(index);
    // An accepted index past the stored vector belongs to a slot never filled, so it reads as
    // empty rather than out of range.
    return at < sets_.size() ? sets_[at].get() : nullptr;
}

void TMFSetList::SetMFSet(long index, std::unique_ptr<TBasicMFSet>&& set) {
    CheckSetIndex(index, "TMFSetList::SetMFSet");
    const auto at = static_cast<std::size_t>(index);
    // Grows only as far as this slot: with a count of 5, filling slot 2 first leaves a vector of
    // 3.
    if (at >= sets_.size()) sets_.resize(at + 1);
    sets_[at] = std::move(set);
}

std::unique_ptr<TMFSetList> TMFSetList::Clone() const {
    auto copy = std::make_unique<TMFSetList>(VariablesRepresented(), listName_);
    // The copy's vector matches the source's stored length, not its declared count, so it costs no
    // more than the original.
    copy->sets_.resize(sets_.size());
    for (std::size_t i = 0; i < sets_.size(); ++i)
        if (sets_[i]) copy->sets_[i] = sets_[i]->Clone();
    return copy;
}
