/*
 * Checks and stores the counts of a TFuNNLabel and range-tests every name look-up and store. The
 * constructor copies each side's MF counts and sums them, and those sums become the bounds for
 * condition and action indexes. Name and SetName test an index against the matching count before
 * touching the map, so an index out of range throws and neither reads nor stores a name.
 */
#include "FuNN/FuNNLabel.h"

#include <climits>

#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"

namespace {

// Every counting error of the constructor carries the location "TFuNNLabel::TFuNNLabel".
[[noreturn]] void BadCount(const char* message) {
    throw TException(message, "Bad Parameter", "TFuNNLabel::TFuNNLabel", nullptr);
}

// The counts of one side: copies `counts` and answers their sum.
long CopyCounts(long n, const long* counts, std::vector<long>& into) {
    // Null counts leave `into` empty and the total 0, so that side then has no valid condition or
    // action index.
    if (!counts) return 0;
    into.assign(counts, counts + n);
    long total = 0;
    for (long k : into) {
        // The negative test must come first: a negative k would pass the overflow test below and
        // shrink the total.
        if (k < 0) BadCount("Negative MF count");
        // Testing before adding keeps the total within LONG_MAX: with a total of LONG_MAX - 1, a
        // count of 2 gives 2 > 1 and raises.
        if (k > LONG_MAX - total) BadCount("Too many MFs");
        total += k;
    }
    return total;
}

// The range comes from the declared count, not the map, so an index in range that was never named
// answers null instead of throwing.
const std::string* Name(const std::unordered_map<long, std::string>& names, long count, long i, const char* message,
                        const char* location) {
    if (i < 0 || i >= count) throw TException(message, "Bad Parameter", location, nullptr);
    auto found = names.find(i);
    return found == names.end() ? nullptr : &found->second;
}

void SetName(std::unordered_map<long, std::string>& names, long count, long i, const std::string& name,
             const char* message, const char* location) {
    if (i < 0 || i >= count) throw TException(message, "Bad Parameter", location, nullptr);
    // Inserts a new entry or overwrites the old name at the same index.
    names[i] = name;
}

}  // namespace

TFuNNLabel::TFuNNLabel(long inputs, const long* inMF, long outputs, const long* outMF)
    : inputs(inputs), hasInputMF(inMF != nullptr), outputs(outputs), hasOutputMF(outMF != nullptr) {
    // Both counts are checked before any MF counts are copied, so CopyCounts never sees a negative
    // n.
    if (inputs < 0) BadCount("Negative number of inputs");
    if (outputs < 0) BadCount("Negative number of outputs");
    totalInputMF = CopyCounts(inputs, inMF, inputMF);
    totalOutputMF = CopyCounts(outputs, outMF, outputMF);
}

const std::string* TFuNNLabel::GetInputName(long i) const {
    return Name(inputLabels, inputs, i, "Input number out of bounds", "TFuNNLabel::GetInputName");
}

const std::string* TFuNNLabel::GetConditionName(long c) const {
    return Name(inputMFLabels, totalInputMF, c, "Condition number out of bounds", "TFuNNLabel::GetConditionName");
}

const std::string* TFuNNLabel::GetOutputName(long o) const {
    return Name(outputLabels, outputs, o, "Output number out of bounds", "TFuNNLabel::GetOutputName");
}

const std::string* TFuNNLabel::GetActionName(long a) const {
    return Name(outputMFLabels, totalOutputMF, a, "Action number out of bounds", "TFuNNLabel::GetActionName");
}

void TFuNNLabel::SetInputName(long i, const std::string& name) {
    SetName(inputLabels, inputs, i, name, "Input number out of bounds", "TFuNNLabel::SetInputName");
}

void TFuNNLabel::SetConditionName(long c, const std::string& name) {
    SetName(inputMFLabels, totalInputMF, c, name, "Condition number out of bounds", "TFuNNLabel::SetConditionName");
}

void TFuNNLabel::SetOutputName(long o, const std::string& name) {
    SetName(outputLabels, outputs, o, name, "Output number out of bounds", "TFuNNLabel::SetOutputName");
}

void TFuNNLabel::SetActionName(long a, const std::string& name) {
    SetName(outputMFLabels, totalOutputMF, a, name, "Action number out of bounds", "TFuNNLabel::SetActionName");
}
