/*
 * Builds the two MF set lists for a label set's inputs and outputs, and label sets named by letter
 * codes. Both sides go through MakeSide, which walks the variables in order and keeps a running
 * offset, so names counted across a whole side land on the right variable's MFs.
 */
#include "FuNN/RuleExtraction/MFFactory.h"

#include <optional>
#include <vector>

#include "FuNN/RuleExtraction/FuNNRule.h"
#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"

namespace {

// A missing name becomes an empty optional; a present one is copied into it.
std::optional<std::string> Named(const std::string* name) {
    return name ? std::optional<std::string>(*name) : std::nullopt;
}

// One side's list; `mfName` gives the MF name at a position counted across
// the side.
template <class GetName, class GetMFName>
std::unique_ptr<TMFSetList> MakeSide(const char* listName, const char* variable, long variables,
                                     const std::vector<long>& counts, const std::string& type, GetName name,
                                     GetMFName mfName, const char* location) {
    auto list = std::make_unique<TMFSetList>(variables, std::string(listName));
    long first = 0;
    for (long v = 0; v < variables; ++v) {
        // A label set without MF counts gives every variable 0 MFs, so the check below refuses it.
        const long k = counts.empty() ? 0 : counts[static_cast<std::size_t>(v)];
        // Evenly spaced shapes need two ends to span.
        if (k < 2)
            throw TException(std::string(variable) + " " + std::to_string(v) + " has " + std::to_string(k) +
                                 " MF; evenly spaced MFs need at least 2",
                             "Bad Parameter", location);
        const double d = static_cast<double>(k - 1);
        std::vector<double> centres;
        std::vector<std::optional<std::string>> labels;
        for (long j = 0; j < k; ++j) {
            // Centres j / (k - 1) span [0, 1] evenly: for k = 3 they are 0, 0.5 and 1.
            centres.push_back(static_cast<double>(j) / d);
            // MF names are numbered across the side. If variable 0 has 3 MFs, variable 1's second
            // MF takes name 3 + 1 = 4.
            labels.push_back(Named(mfName(first + j)));
        }
        list->SetMFSet(v, TFuNNRule::MakeTriangleSet(type, Named(name(v)), centres, labels));
        // Moves the offset past this variable's MFs so the next variable's names start after them.
        first += k;
    }
    return list;
}

}  // namespace

std::unique_ptr<TMFSetList> TMFFactory::MakeInputMFSet(const TFuNNLabel& labels, const std::string& type) {
    return MakeSide(
        "Antecedent", "Input", labels.Inputs(), labels.InputMF(), type, [&](long i) { return labels.GetInputName(i); },
        [&](long c) { return labels.GetConditionName(c); }, "TMFFactory::MakeInputMFSet");
}

std::unique_ptr<TMFSetList> TMFFactory::MakeOutputMFSet(const TFuNNLabel& labels, const std::string& type) {
    return MakeSide(
        "Consequent", "Output", labels.Outputs(), labels.OutputMF(), type,
        [&](long o) { return labels.GetOutputName(o); }, [&](long a) { return labels.GetActionName(a); },
        "TMFFactory::MakeOutputMFSet");
}

std::string TMFFactory::GetLabel(long n) { return TFuNNRule::NumToLetter(n); }

std::unique_ptr<TFuNNLabel> TMFFactory::MakeLabels(long inputs, const long* inputMF, long outputs,
                                                   const long* outputMF) {
    auto labels = std::make_unique<TFuNNLabel>(inputs, inputMF, outputs, outputMF);
    TFuNNLabel& l = *labels;
    long c = 0;
    for (long i = 0; i < inputs; ++i) {
        l.SetInputName(i, GetLabel(i));
        // Condition numbers c run on across inputs while the letters restart at 0 for each input.
        // A null count array names no conditions.
        for (long k = 0; inputMF && k < inputMF[i]; ++k) l.SetConditionName(c++, GetLabel(k));
    }
    long a = 0;
    for (long o = 0; o < outputs; ++o) {
        l.SetOutputName(o, GetLabel(o));
        // Action numbers a run on across outputs in the same way, and each output's letters start
        // again at 0.
        for (long k = 0; outputMF && k < outputMF[o]; ++k) l.SetActionName(a++, GetLabel(k));
    }
    return labels;
}
