// MF sets and MF set lists. A set holds the membership functions of one
// variable in numbered slots, with the variable's name, the kind of set and
// the variable's range; a list holds one set per variable of one side of a
// fuzzy system ("Inputs", "Outputs", ...). A slot may be empty: a set or list
// is made with every slot empty, and a file may leave a slot unfilled.
#ifndef FUZZY_BASICMFSET_H
#define FUZZY_BASICMFSET_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzzy/BasicMF.h"

class TBasicMFSet {
public:
    // The type comes before the name; either may be std::nullopt. The slot
    // count is fixed here; a negative one is refused ("Invalid Parameter").
    TBasicMFSet(std::optional<std::string> type, std::optional<std::string> name, long numberOfMF, double lowerBound,
                double upperBound);
    virtual ~TBasicMFSet() = default;
    TBasicMFSet(const TBasicMFSet&) = delete;
    TBasicMFSet& operator=(const TBasicMFSet&) = delete;

    // The MF in slot `index`, null when the slot is empty. An index outside
    // 0..NumberOfMF()-1 raises "Bad MF Number" ("Invalid Parameter").
    TBasicMF* GetMF(long index) const;
    // Stores `mf` in slot `index`, releasing what the slot held. Checked as
    // GetMF; on failure the slot is unchanged and `mf` stays the caller's.
    void SetMF(long index, std::unique_ptr<TBasicMF>&& mf);
    // A shape's own pointer is converted only once the index is accepted.
    template <class Shape>
    void SetMF(long index, std::unique_ptr<Shape>&& mf) {
        CheckMFIndex(index, "TBasicMFSet::SetMF");
        SetMF(index, std::unique_ptr<TBasicMF>(std::move(mf)));
    }

    // Writes the degree of x in every slot, in order, into `degrees` (resized
    // to NumberOfMF(); an empty slot gives 0.0) and returns NumberOfMF().
    long ActivateAll(double x, std::vector<double>& degrees) const;

    // A deep copy; empty slots stay empty.
    std::unique_ptr<TBasicMFSet> Clone() const;

    // Null when absent.
    const std::string* Name() const { return name_ ? &*name_ : nullptr; }
    const std::string* Type() const { return type_ ? &*type_ : nullptr; }
    long NumberOfMF() const { return static_cast<long>(mfs_.size()); }
    double LowerBound() const { return lowerBound_; }
    double UpperBound() const { return upperBound_; }

private:
    void CheckMFIndex(long index, const char* location) const;

    std::optional<std::string> name_;
    std::optional<std::string> type_;
    std::vector<std::unique_ptr<TBasicMF>> mfs_;
    double lowerBound_;
    double upperBound_;
};

class TMFSetList {
public:
    // `variables` empty slots (a negative count is refused, "Bad Parameter");
    // the name may be std::nullopt.
    TMFSetList(long variables, std::optional<std::string> name);
    TMFSetList(const TMFSetList&) = delete;
    TMFSetList& operator=(const TMFSetList&) = delete;

    // The set in slot `index`, null when empty. An index outside
    // 0..VariablesRepresented()-1 raises "Invalid MF set number"
    // ("Bad Parameter").
    TBasicMFSet* GetMFSet(long index) const;
    // Stores `set` in slot `index`, releasing what the slot held. Checked as
    // GetMFSet; on failure the slot is unchanged and `set` stays the caller's.
    void SetMFSet(long index, std::unique_ptr<TBasicMFSet>&& set);
    template <class Set>
    void SetMFSet(long index, std::unique_ptr<Set>&& set) {
        CheckSetIndex(index, "TMFSetList::SetMFSet");
        SetMFSet(index, std::unique_ptr<TBasicMFSet>(std::move(set)));
    }

    // A deep copy; empty slots stay empty.
    std::unique_ptr<TMFSetList> Clone() const;

    long VariablesRepresented() const { return variables_; }
    // Null when absent.
    const std::string* ListName() const { return listName_ ? &*listName_ : nullptr; }

private:
    void CheckSetIndex(long index, const char* location) const;

    long variables_;
    // The slots up to the last one filled: a list read from a file costs
    // what the file has delivered, whatever count it declares.
    std::vector<std::unique_ptr<TBasicMFSet>> sets_;
    std::optional<std::string> listName_;
};

#endif
