/*
 * Provides the shared fuzzy-network helpers behind rule extraction: letter codes, default label
 * sets, the shape check FindShape, and GetNetMF, which turns a network's centres and singletons
 * into MF set lists. FindShape reads layer type keywords through LayerIs and RequireLayer and
 * fills a FuzzyShape whose MF-count vectors stay empty for a plain side. GenerateNames sizes a
 * label set from that shape. GetNetMF checks a given label set against the shape, then MakeSide
 * reads weights through Position and builds each fuzzy variable's set with MakeTriangleSet.
 */
#include "FuNN/RuleExtraction/FuNNRule.h"

#include <cassert>
#include <vector>

#include "FuNN/ConditionLayer.h"
#include "FuNN/FuNNOutputLayer.h"
#include "FuNN/RuleExtraction/FuzzyShape.h"
#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "NeuralNets/BasicNetwork.h"
#include "Portable/Portable.h"
#include "Tessel4/ParseFunctions/ParseFunction.h"

namespace {

// Trimming drops the blanks NumToLetter pads with: Code(0) is "A", Code(26) is "BA".
std::string Code(long n) { return TParseFunction::Trim(TFuNNRule::NumToLetter(n)); }

// Names one side: each variable `prefix` + its code, and each of its MFs
// (numbered across the side) the code of its place within the variable.
template <class SetVariable, class SetMF>
void NameSide(const char* prefix, long variables, const std::vector<long>& counts, SetVariable setVariable,
              SetMF setMF) {
    // mf runs across the whole side while the codes restart per variable. With counts {3, 2}, MFs
    // 0 to 2 get A, B, C and MFs 3 and 4 get A, B.
    long mf = 0;
    for (long v = 0; v < variables; ++v) {
        setVariable(v, prefix + Code(v));
        // Empty counts mark a plain side: its variables are named, but there are no MFs to name.
        if (counts.empty()) continue;
        for (long k = 0; k < counts[v]; ++k) setMF(mf++, Code(k));
    }
}

}  // namespace

std::string TFuNNRule::NumToLetter(long n) {
    if (n < 0)
        throw TException("Negative number has no letter code", "Bad Parameter", "TFuNNRule::NumToLetter", nullptr);
    // Codes repeat every 26^5 = 11881376 numbers.
    n %= 26L * 26 * 26 * 26 * 26;
    std::string code(5, 'A');
    // Fills from the last character: n = 27 gives the digits 0 0 0 1 1, that is "AAABB".
    for (int k = 4; k >= 0; --k, n /= 26) code[k] = static_cast<char>('A' + n % 26);
    // Blanks only leading A's and never the last character, so "AAABB" becomes "   BB" and 0 stays
    // "    A". An A after another letter stays: 676 gives "  BAA".
    for (int k = 0; k < 4 && code[k] == 'A'; ++k) code[k] = ' ';
    return code;
}

std::unique_ptr<TFuNNLabel> TFuNNRule::GenerateNames(long inputs, const long* inputMF, long outputs,
                                                     const long* outputMF) {
    // The label set is sized first, and the naming then reads its counts back from the label set
    // itself.
    auto labels = std::make_unique<TFuNNLabel>(inputs, inputMF, outputs, outputMF);
    TFuNNLabel& l = *labels;
    NameSide(
        "Input", inputs, l.InputMF(), [&](long i, const std::string& s) { l.SetInputName(i, s); },
        [&](long c, const std::string& s) { l.SetConditionName(c, s); });
    NameSide(
        "Output", outputs, l.OutputMF(), [&](long o, const std::string& s) { l.SetOutputName(o, s); },
        [&](long a, const std::string& s) { l.SetActionName(a, s); });
    return labels;
}

namespace {

constexpr const char* kNetMF = "TFuNNRule::GetNetMF";

using FuNNRuleDetail::FuzzyShape;
using FuNNRuleDetail::LayerIs;
using FuNNRuleDetail::Refuse;
using FuNNRuleDetail::RequireLayer;

// Every count at least 2: shoulders need a neighbour's position.
void RequireTwoMFs(const std::vector<long>& counts, const char* side, const char* location) {
    // The message counts variables from 0, unlike the rule messages elsewhere.
    for (std::size_t v = 0; v < counts.size(); ++v)
        if (counts[v] < 2)
            Refuse(std::string(side) + " " + std::to_string(v) + " has " + std::to_string(counts[v]) +
                       " MF; a fuzzy variable needs at least 2",
                   location);
}

}  // namespace

void FuNNRuleDetail::Refuse(const std::string& message, const char* location) {
    throw TException(message, "Invalid Network Type", location);
}

const TBasicLayer& FuNNRuleDetail::RequireLayer(const TBasicNetwork& network, long i, const char* location) {
    // An index outside the network and a null layer are both refused with the same message.
    const TBasicLayer* layer = i >= 0 && i < network.GetNumLayers() ? network.GetLayer(i) : nullptr;
    if (!layer) Refuse("The network has no layer " + std::to_string(i), location);
    return *layer;
}

bool FuNNRuleDetail::LayerIs(const TBasicNetwork& network, long i, const char* type) {
    const TBasicLayer* layer = i >= 0 && i < network.GetNumLayers() ? network.GetLayer(i) : nullptr;
    // A missing layer is simply not of the type, so FindShape can probe positions that may not
    // exist.
    return layer && Portable::EqualNoCase(layer->GetLayerNType(), type);
}

FuzzyShape FuNNRuleDetail::FindShape(const TBasicNetwork& network, const char* location) {
    FuzzyShape shape;
    // Layer 1 is required in every shape; its neuron count is the number of inputs.
    shape.inputs = RequireLayer(network, 1, location).GetNumNeurons();
    shape.actionLayer = 3;
    // The keyword decides and the cast only confirms it, so a layer that carries the keyword but
    // is of another class is refused rather than misread.
    if (LayerIs(network, 2, "FuzzyCondition")) {
        const auto* condition = dynamic_cast<const TConditionLayer*>(network.GetLayer(2));
        if (!condition) Refuse("Layer 2 is not a condition layer", location);
        if (condition->GetNumInputs() != shape.inputs)
            Refuse("The condition layer's inputs do not match the input layer", location);
        // The MF counts enter the shape only after the input count, the two-MF rule and
        // completeness have all passed.
        RequireTwoMFs(condition->GetMFPerInput(), "Input", location);
        if (!condition->IsComplete()) Refuse("The condition layer's MF counts do not match its neurons", location);
        shape.fuzzyInputs = true;
        shape.inputMF = condition->GetMFPerInput();
        shape.conditions = condition->GetNumNeurons();
        shape.actionLayer = 4;
    }
    // Without a defuzzifying layer, the candidate's neurons are the outputs and the output MF
    // vector stays empty. For example, layers 0 to 5 with a condition layer at 2 and "Defuzzify"
    // at 5 give inputs at 1, actions at 4 and outputs at 5.
    const long candidate = shape.actionLayer;
    const long candidateSize = RequireLayer(network, candidate, location).GetNumNeurons();
    shape.outputLayer = candidate;
    shape.outputs = candidateSize;
    // The defuzzifying layer must be the last one; a network with a further layer past it keeps
    // plain outputs at the candidate.
    if (network.GetNumLayers() == candidate + 2 && LayerIs(network, candidate + 1, "Defuzzify")) {
        const auto* output = dynamic_cast<const TFuNNOutputLayer*>(network.GetLayer(candidate + 1));
        if (!output) Refuse("Layer " + std::to_string(candidate + 1) + " is not a defuzzifying layer", location);
        shape.outputLayer = candidate + 1;
        shape.outputs = output->GetNumNeurons();
        if (static_cast<long>(output->GetMFPerOutput().size()) != shape.outputs)
            Refuse("The defuzzifying layer's MF counts do not match its outputs", location);
        RequireTwoMFs(output->GetMFPerOutput(), "Output", location);
        // Refused when Covers rejects the candidate's neuron count for the per-output MF counts.
        if (!output->Covers(candidateSize))
            Refuse("The defuzzifying layer's MF counts do not match the action layer", location);
        shape.fuzzyOutputs = true;
        shape.outputMF = output->GetMFPerOutput();
        shape.actions = candidateSize;
    }
    return shape;
}

namespace {

std::optional<std::string> Named(const std::string* name) {
    // Copies the name into the optional; a null pointer becomes an empty optional.
    return name ? std::optional<std::string>(*name) : std::nullopt;
}

void Unsuitable(const char* which) {
    // The location names the failing check, as in "TFuNNRule::GetNetMF-condition".
    throw TException("Labels unsuitable for this network", "Bad Format", std::string(kNetMF) + "-" + which);
}

// The weight from `from` to `to` in the set between two layers; a set that
// has no such weight cannot hold the position the shape needs.
double Position(const TBasicNetwork& network, long fromLayer, long toLayer, long from, long to) {
    TBasicConnections* set = network.NConnections(fromLayer, toLayer);
    // Checked before NWeight, so a weight the shape needs but the set lacks is refused as an
    // invalid network instead of being read.
    if (!set || !set->IsValid(from, to))
        Refuse("The network has no weight from node " + std::to_string(from) + " of layer " +
                   std::to_string(fromLayer) + " to node " + std::to_string(to) + " of layer " +
                   std::to_string(toLayer),
               kNetMF);
    return *set->NWeight(from, to);
}

// One side's list: fuzzy variables from their positions (read through
// `position(variable, mf number across the side)`), plain ones as "Single"
// sets. The list is handed to `list` before it is filled.
template <class GetName, class GetMFName, class GetPosition>
void MakeSide(const char* listName, long variables, const std::vector<long>& counts, GetName name, GetMFName mfName,
              GetPosition position, std::unique_ptr<TMFSetList>& list) {
    // Assigned to the caller's pointer first: if a later Position throws, the caller keeps the
    // partly filled list.
    list = std::make_unique<TMFSetList>(variables, std::string(listName));
    if (counts.empty()) {
        for (long v = 0; v < variables; ++v)
            list->SetMFSet(v, std::make_unique<TBasicMFSet>(std::string("Single"), Named(name(v)), 0, 0.0, 1.0));
        return;
    }
    long first = 0;
    // first is the side-wide number of the variable's first MF, so with counts {3, 2} the second
    // variable reads MFs 3 and 4.
    for (long v = 0; v < variables; ++v) {
        const long k = counts[static_cast<std::size_t>(v)];
        std::vector<double> positions;
        std::vector<std::optional<std::string>> labels;
        for (long j = 0; j < k; ++j) {
            positions.push_back(position(v, first + j));
            labels.push_back(Named(mfName(first + j)));
        }
        list->SetMFSet(
            v, TFuNNRule::MakeTriangleSet(std::string(TBasicMF::kTriangular), Named(name(v)), positions, labels));
        first += k;
    }
}

}  // namespace

std::unique_ptr<TFuNNLabel> TFuNNRule::GenerateNames(const TBasicNetwork& network) {
    const FuzzyShape shape = FuNNRuleDetail::FindShape(network, "TFuNNRule::GenerateNames");
    return GenerateNames(shape.inputs, shape.inputMF.empty() ? nullptr : shape.inputMF.data(), shape.outputs,
                         shape.outputMF.empty() ? nullptr : shape.outputMF.data());
}

void TFuNNRule::GetNetMF(const TBasicNetwork& network, const TFuNNLabel& labels, std::unique_ptr<TMFSetList>& inputs,
                         std::unique_ptr<TMFSetList>& outputs) {
    // Resetting first means a throw in the checks below leaves both lists empty.
    inputs.reset();
    outputs.reset();
    const FuzzyShape shape = FuNNRuleDetail::FindShape(network, kNetMF);
    // Totals are compared for plain sides too, against the shape's condition and action counts.
    if (labels.Inputs() != shape.inputs) Unsuitable("inputs");
    if (labels.Outputs() != shape.outputs) Unsuitable("outputs");
    if (labels.TotalInputMF() != shape.conditions) Unsuitable("condition");
    if (labels.TotalOutputMF() != shape.actions) Unsuitable("action");
    // Equal totals spread differently would name one variable's MFs after
    // another's.
    if (!shape.inputMF.empty() && labels.InputMF() != shape.inputMF) Unsuitable("condition");
    if (!shape.outputMF.empty() && labels.OutputMF() != shape.outputMF) Unsuitable("action");

    // Conditions are numbered input by input, so condition c of the side is
    // the neuron c of the condition layer; its centre is the weight from its
    // input.
    MakeSide(
        "Inputs", shape.inputs, shape.inputMF, [&](long i) { return labels.GetInputName(i); },
        [&](long c) { return labels.GetConditionName(c); },
        [&](long i, long c) { return Position(network, 1, 2, i, c); }, inputs);
    // Output positions run the other way: the weight from action neuron a to output o, the
    // singleton on the action-to-output set. For plain outputs the counts are empty, so no weight
    // is read.
    MakeSide(
        "Outputs", shape.outputs, shape.outputMF, [&](long o) { return labels.GetOutputName(o); },
        [&](long a) { return labels.GetActionName(a); },
        [&](long o, long a) { return Position(network, shape.actionLayer, shape.outputLayer, a, o); }, outputs);
}

std::unique_ptr<TBasicMFSet> TFuNNRule::MakeTriangleSet(std::optional<std::string> type,
                                                        std::optional<std::string> name,
                                                        const std::vector<double>& positions,
                                                        const std::vector<std::optional<std::string>>& labels) {
    const auto k = static_cast<long>(positions.size());
    // The assert does nothing in builds without assertions; GetNetMF's shape check refuses fewer
    // than 2 MFs before reaching here.
    assert(k >= 2 && labels.size() == positions.size() && "callers refuse variables of fewer than 2 MFs");
    auto set = std::make_unique<TBasicMFSet>(std::move(type), std::move(name), k, 0.0, 1.0);
    const auto at = [&](long j) { return positions[static_cast<std::size_t>(j)]; };
    const auto label = [&](long j) { return labels[static_cast<std::size_t>(j)]; };
    // Positions {0.2, 0.5, 0.8} give a left shoulder (0.2, 0.5), a triangle (0.2, 0.5, 0.8) and a
    // right shoulder (0.5, 0.8). With two positions the loop is skipped and only the two shoulders
    // are made.
    set->SetMF(0, std::make_unique<TLShoulderTriangularMF>(label(0), at(0), at(1)));
    for (long j = 1; j < k - 1; ++j)
        set->SetMF(j, std::make_unique<TTriangularMF>(label(j), at(j - 1), at(j), at(j + 1)));
    set->SetMF(k - 1, std::make_unique<TRShoulderTriangularMF>(label(k - 1), at(k - 2), at(k - 1)));
    return set;
}
