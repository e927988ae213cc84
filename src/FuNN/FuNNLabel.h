// The linguistic names of a fuzzy network's variables and MFs: one name per
// input, per input MF (a condition), per output and per output MF (an
// action), with the number of MFs of each variable.
//
// Conditions are numbered across all inputs, input by input: condition c of
// input i is number (MF counts of the inputs before i) + c. Actions are
// numbered across the outputs the same way.
#ifndef FUNN_FUNNLABEL_H
#define FUNN_FUNNLABEL_H

#include <string>
#include <unordered_map>
#include <vector>

class TFuNNLabel {
public:
    // The number of inputs, each input's MF count (null: the inputs have no
    // MFs), and the same for the outputs. The counts are copied; every name
    // starts unset. Negative counts raise "Bad Parameter".
    TFuNNLabel(long inputs, const long* inputMF, long outputs, const long* outputMF);

    long Inputs() const { return inputs; }
    long TotalInputMF() const { return totalInputMF; }
    // Whether MF counts were given for the inputs, and the counts (empty
    // when not given).
    bool HasInputMF() const { return hasInputMF; }
    const std::vector<long>& InputMF() const { return inputMF; }
    long Outputs() const { return outputs; }
    long TotalOutputMF() const { return totalOutputMF; }
    bool HasOutputMF() const { return hasOutputMF; }
    const std::vector<long>& OutputMF() const { return outputMF; }

    // The stored name, null when it was never set. An index outside
    // 0 .. count - 1 raises "<Kind> number out of bounds" ("Bad Parameter").
    const std::string* GetInputName(long i) const;
    const std::string* GetConditionName(long c) const;
    const std::string* GetOutputName(long o) const;
    const std::string* GetActionName(long a) const;

    // Replace the name at the index with a copy of `name`; same checks.
    void SetInputName(long i, const std::string& name);
    void SetConditionName(long c, const std::string& name);
    void SetOutputName(long o, const std::string& name);
    void SetActionName(long a, const std::string& name);

private:
    long inputs = 0;
    long totalInputMF = 0;
    bool hasInputMF = false;
    std::vector<long> inputMF;
    long outputs = 0;
    long totalOutputMF = 0;
    bool hasOutputMF = false;
    std::vector<long> outputMF;
    // The names set so far, by index: a declared count costs nothing until
    // names are actually given (a label file may declare any count).
    using Names = std::unordered_map<long, std::string>;
    Names inputLabels;
    Names outputLabels;
    Names inputMFLabels;
    Names outputMFLabels;
};

#endif
