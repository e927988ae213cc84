#include "Vorn/VornTrain.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <utility>

#include "DataObject/Data.h"
#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "NeuralNets/Measures.h"
#include "Portable/Portable.h"

namespace {

std::size_t At(long i) { return static_cast<std::size_t>(i); }

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// The power of two by which n terms of up to twice the largest double are
// scaled down so that no sum of them can overflow: 2^shift is at least 4n.
int SafeShift(long n) {
    int shift = 2;
    for (long m = n; m > 0; m /= 2) ++shift;
    return shift;
}

// The distance of two vectors of n values, given pair by pair: the sum of
// |a - b| over the sum of |a + b|. A zero sum of |a + b| gives `bothZero`
// when the other sum is 0 as well, else `denominatorZero`.
template <class Pair>
double Distance(long n, Pair pair, double bothZero, double denominatorZero) {
    double difference = 0.0;
    double sum = 0.0;
    for (long i = 0; i < n; ++i) {
        const auto [a, b] = pair(i);
        difference += std::fabs(a - b);
        sum += std::fabs(a + b);
    }
    if (std::isinf(difference) || std::isinf(sum)) {
        // Values near the largest double overflow a sum whose ratio is still
        // a number. Scaled down by a power of two, no term or sum overflows,
        // and the ratio keeps its digits: only terms taken below the normal
        // doubles lose any, and those lie far under the last digit of a
        // ratio with a sum this large. Only sums that overflow take this
        // way, so every other distance keeps its bits; an infinite or NaN
        // weight still gives what it gave.
        const int shift = SafeShift(n);
        difference = 0.0;
        sum = 0.0;
        for (long i = 0; i < n; ++i) {
            const auto [a, b] = pair(i);
            const double x = std::ldexp(a, -shift);
            const double y = std::ldexp(b, -shift);
            difference += std::fabs(x - y);
            sum += std::fabs(x + y);
        }
    }
    return Measures::RatioOfSums(difference, sum, bothZero, denominatorZero);
}

// The mean of n values, given one by one. A sum that overflows is taken of
// the values scaled down, as in Distance, so the mean of finite values is
// finite; any other mean keeps its bits.
template <class Value>
double Mean(long n, Value value) {
    double sum = 0.0;
    for (long k = 0; k < n; ++k) sum += value(k);
    if (!std::isinf(sum)) return sum / static_cast<double>(n);
    const int shift = SafeShift(n);
    sum = 0.0;
    for (long k = 0; k < n; ++k) sum += std::ldexp(value(k), -shift);
    return std::ldexp(sum / static_cast<double>(n), shift);
}

// w + pull x (target - w). Where that overflows on the way but not in the
// end (target - w beyond the largest double, weights of opposite signs), the
// move is made in two halves, each of which fits where the result does.
double Moved(double w, double target, double pull) {
    const double moved = w + pull * (target - w);
    if (std::isfinite(moved) || !std::isfinite(w) || !std::isfinite(target) || !std::isfinite(pull)) return moved;
    const double half = pull * (0.5 * target - 0.5 * w);
    return (w + half) + half;
}

}  // namespace

TVornTrain::TVornTrain(TVorn* network, long inLayer, long outLayer)
    : Network(network), RuleLayer(network->GetEvolvingLayer()), InLayer(inLayer), OutLayer(outLayer) {
    assert(inLayer >= 0 && inLayer < network->GetNumLayers() && "input layer exists");
    assert(outLayer >= 0 && outLayer < network->GetNumLayers() && "output layer exists");
    network->GetEvolvingRule("TVornTrain::TVornTrain");
    if (!network->NConnections(InLayer, RuleLayer)->Exists() || !network->NConnections(RuleLayer, OutLayer)->Exists()) {
        throw TException("The evolving layer has no exemplar weights", "Invalid Network Type", "TVornTrain::TVornTrain",
                         nullptr);
    }
    NumIn = network->GetLayer(InLayer)->GetNumNeurons();
    NumOut = network->GetLayer(OutLayer)->GetNumNeurons();
    RecallOut.assign(At(network->GetLayer(network->GetOutputLayer())->GetNumNeurons()), 0.0);
    DesiredIn.assign(At(NumIn), 0.0);
    DesiredOut.assign(At(NumOut), 0.0);
    Errors.assign(At(NumOut), 0.0);
    meanIn.assign(At(NumIn), 0.0);
    meanOut.assign(At(NumOut), 0.0);
}

TVornTrain::~TVornTrain() = default;

std::unique_ptr<TVornMultiTrainStats> TVornTrain::TrainOneData(Data* data, TKQstructure* Params) {
    assert(data != nullptr && "data set required");
    assert(Params != nullptr && "training settings required");
    // The rows are read as the cursor reads them: the selected columns. A
    // data set with labels in place of outputs has no outputs to read.
    const long inputs = data->GetNumSelectedInputs();
    const long outputs = data->GetNumSelectedOutputs();
    if (inputs != Network->GetLayer(InLayer)->GetNumNeurons() || outputs != NumOut) {
        throw TException("Data set does not fit the network", "Bad Parameter", "TVornTrain::TrainOneData", nullptr);
    }
    const long rows = data->GetNumDataRows();
    std::vector<double> inputRow(At(inputs));
    std::vector<double> outputRow(At(outputs));
    data->Cue();
    auto stats = std::make_unique<TVornMultiTrainStats>(rows, rows);
    for (long r = 0; r < rows; ++r) {
        data->GetNextRow(inputRow.data(), outputRow.data(), nullptr);
        stats->Append(TrainOne(inputRow.data(), outputRow.data(), Params));
    }
    return stats;
}

std::unique_ptr<TVornTrainStats> TVornTrain::TrainOne(const double* in, const double* out, TKQstructure* Params) {
    assert(Params != nullptr && "training settings required");
    const long n = NumNodes();
    const double sensitivity = Params->DerefDoubleThrow("SensitivityThreshold");
    const double errorThreshold = Params->DerefDoubleThrow("ErrorThreshold");
    const std::string& method = Params->DerefThrow("RuleClustering").GetKeyword();
    const long maxNodes = Params->DerefLongThrow("MaxRuleNodes");
    const bool aggregation = Params->DerefBoolThrow("Aggregation");
    double thresholdIn = 0.0;
    double thresholdOut = 0.0;
    if (aggregation) {
        thresholdIn = Params->DerefDoubleThrow("ThresholdIn");
        thresholdOut = Params->DerefDoubleThrow("ThresholdOut");
    }
    const bool forgetting = Params->DerefBoolThrow("Forgetting");
    const double forgettingRate = forgetting ? Params->DerefDoubleThrow("ForgettingRate") : 0.0;

    auto stats = std::make_unique<TVornTrainStats>();
    stats->NumErrors = NumOut;
    stats->OutputErrors.assign(At(NumOut), 0.0);
    stats->Nodes = n;

    Network->ForwardRecall(in, RecallOut.data(), Params);
    GetDesiredIn(in);
    GetDesiredOut(out);
    GetOutputErrors();
    stats->OutputErrors = Errors;
    double maxErr = 0.0;
    for (double e : Errors) {
        if (e > maxErr) maxErr = e;  // signed: outputs that are too high never count
    }

    long winner = 0;
    double maxAct = 0.0;
    double minAct = 0.0;
    GetWinningNode(winner, maxAct, minAct);
    stats->MaxAct = maxAct;
    stats->MinAct = minAct;
    const long desiredNode = GetDesiredOutputNode();

    // n + 1 < maxNodes is n < maxNodes - 1 without overflow at the lowest
    // limit. A layer without nodes has no winner to adapt.
    if (n == 0 || (maxAct < sensitivity && n + 1 < maxNodes) || maxErr > errorThreshold) {
        const long position = GetNewNodeLocation(method, winner, desiredNode);
        AddNode(position, DesiredIn.data(), DesiredOut.data());
        stats->AddNode(position);
        return stats;
    }
    ModifyIncomingWeights(winner, Params);
    ModifyOutgoingWeights(winner, Params);
    ModifyWeightsAdditional(winner, Params);

    if (forgetting) DoForgetting(forgettingRate, winner);
    if (aggregation) AggregateNeighbours(winner, thresholdIn, thresholdOut, stats.get());
    return stats;
}

void TVornTrain::GetOutputErrors() {
    const double* actual = Network->GetLayer(OutLayer)->ActivationData();
    for (long j = 0; j < NumOut; ++j) {
        Errors[At(j)] = DesiredOut[At(j)] - actual[j];
    }
}

void TVornTrain::GetWinningNode(long& winner, double& maxAct, double& minAct) const {
    winner = 0;
    maxAct = 0.0;
    minAct = 0.0;
    const long n = NumNodes();
    if (n == 0) return;
    const double* a = Network->GetLayer(RuleLayer)->ActivationData();
    winner = Measures::FirstGreatest(a, n);
    maxAct = a[winner];
    minAct = *std::min_element(a, a + n);  // the first smallest, as FirstGreatest
}

long TVornTrain::GetNewNodeLocation(const std::string& method, long winner, long desiredNode) const {
    if (Portable::EqualNoCase(method, "Linear")) return NumNodes();
    if (Portable::EqualNoCase(method, "MaxActivation")) return winner;
    if (Portable::EqualNoCase(method, "MaxWeight")) return GetMaxWeight(desiredNode);
    if (Portable::EqualNoCase(method, "MinDistance")) return GetMinDistance();
    return winner;
}

long TVornTrain::GetMaxWeight(long output) const {
    const long n = NumNodes();
    if (n == 0 || NumOut == 0) return 0;
    assert(output >= 0 && output < NumOut && "output exists");
    long best = 0;
    double bestWeight = OutWeight(0, output);
    for (long r = 1; r < n; ++r) {
        const double v = OutWeight(r, output);
        if (v > bestWeight) {
            bestWeight = v;
            best = r;
        }
    }
    return best;
}

long TVornTrain::GetMinDistance() const {
    const long n = NumNodes();
    const double* actual = Network->GetLayer(OutLayer)->ActivationData();
    long best = 0;
    double bestDistance = 1.0;
    for (long r = 0; r < n; ++r) {
        auto weightAndActual = [&](long j) { return std::pair(OutWeight(r, j), actual[j]); };
        const double d = Distance(NumOut, weightAndActual, kNaN, kInfinity);  // neither ever wins
        if (d < bestDistance) {
            bestDistance = d;
            best = r;
        }
    }
    return best;
}

void TVornTrain::AddNode(long position, const double* in, const double* out) {
    Network->AddNode(RuleLayer, position, 0.0, 0.0, true);
    for (long i = 0; i < NumIn; ++i) InWeight(i, position) = in[i];
    for (long j = 0; j < NumOut; ++j) OutWeight(position, j) = out[j];
    AddNodeAdditional(position, in, out);
}

void TVornTrain::GetNodeDistance(long a, long b, double& distIn, double& distOut) const {
    // All weights 0: identical nodes. Exact negatives ({1} and {-1}): never
    // close, and forgetting does not pull them together.
    distIn = Distance(
        NumIn, [&](long i) { return std::pair(InWeight(i, a), InWeight(i, b)); }, 0.0, kInfinity);
    distOut = Distance(
        NumOut, [&](long j) { return std::pair(OutWeight(a, j), OutWeight(b, j)); }, 0.0, kInfinity);
}

void TVornTrain::Forget(double rate, long a, long b) {
    double distIn = 0.0;
    double distOut = 0.0;
    GetNodeDistance(a, b, distIn, distOut);
    // The closer the node, the harder the pull. A node farther than 1
    // (weights of opposite signs) or at no distance at all (not a number)
    // stays where it is: a negative factor would push it away, out of the
    // range the inputs span.
    const double closeness = 1.0 - distIn;
    if (!(closeness >= 0.0)) return;
    const double pull = rate * closeness;
    // At rates from 0 to 1 the node ends between where it was and the
    // winner; w + pull x (a - w) can round past a (at a pull of 1 it often
    // does), and such a weight stops at a. A weight that lands inside is kept
    // as computed.
    const bool withinSpan = rate >= 0.0 && rate <= 1.0;
    for (long i = 0; i < NumIn; ++i) {
        double& w = InWeight(i, b);
        const double target = InWeight(i, a);
        const double moved = Moved(w, target, pull);
        w = withinSpan ? std::clamp(moved, std::min(w, target), std::max(w, target)) : moved;
    }
}

void TVornTrain::DoForgetting(double rate, long winner) {
    for (long i = 0; i < winner; ++i) Forget(rate, winner, i);
    const long m = NumNodes();
    for (long i = winner + 1; i < m; ++i) Forget(rate, winner, i);
}

void TVornTrain::AggregateNeighbours(long winner, double thresholdIn, double thresholdOut, TVornTrainStats* stats) {
    const long n = NumNodes();
    if (n < 2) return;
    // Written so that a distance equal to the threshold passes and an
    // undefined one fails.
    auto close = [&](long a, long b) {
        double dIn = 0.0;
        double dOut = 0.0;
        GetNodeDistance(a, b, dIn, dOut);
        return thresholdIn >= dIn && thresholdOut >= dOut;
    };
    const bool nextClose = winner != n - 1 && close(winner, winner + 1);
    const bool prevClose = winner != 0 && close(winner - 1, winner);
    long nodes[3];
    long count = 0;
    if (prevClose) nodes[count++] = winner - 1;
    if (prevClose || nextClose) nodes[count++] = winner;
    if (nextClose) nodes[count++] = winner + 1;
    if (count == 0) return;
    stats->AggregateNodes(count, nodes);
    AggregateNodes(count, nodes, nodes[0]);
}

void TVornTrain::AggregateNodes(long count, const long* nodes, long position) {
    assert(count > 0 && "nodes to merge");
    for (long i = 0; i < NumIn; ++i) meanIn[At(i)] = Mean(count, [&](long k) { return InWeight(i, nodes[k]); });
    for (long j = 0; j < NumOut; ++j) meanOut[At(j)] = Mean(count, [&](long k) { return OutWeight(nodes[k], j); });
    // Each removal shifts the later nodes down by one.
    for (long k = 0; k < count; ++k) Network->RemoveNode(RuleLayer, nodes[k] - k);
    AddNode(position, meanIn.data(), meanOut.data());
}

void TVornTrain::ModifyIncomingWeights(long winner, TKQstructure* Params) {
    double eta = Params->DerefDoubleThrow("LearningRateOne");
    if (Params->DerefNull("Eta1Saliency") != nullptr && Params->DerefBoolThrow("Eta1Saliency")) {
        const TVornRule& rule = Network->GetEvolvingRule("TVornTrain::ModifyIncomingWeights");
        eta = 1.0 - static_cast<double>(rule.GetWon(winner)) / static_cast<double>(rule.GetSeen(winner));
    }
    const double* x = Network->GetLayer(InLayer)->ActivationData();
    for (long i = 0; i < NumIn; ++i) {
        double& w = InWeight(i, winner);
        w += eta * (x[i] - w);
    }
}

void TVornTrain::ModifyOutgoingWeights(long winner, TKQstructure* Params) {
    Params->DerefDoubleThrow("LearningRateOne");  // read, as the adaptation's settings are, but unused
    const double eta2 = Params->DerefDoubleThrow("LearningRateTwo");
    const double a = Network->GetLayer(RuleLayer)->ActivationData()[winner];
    for (long j = 0; j < NumOut; ++j) {
        OutWeight(winner, j) += eta2 * a * Errors[At(j)];
    }
}

long TVornTrain::GetDesiredOutputNode() const { return Measures::FirstGreatest(DesiredOut.data(), NumOut); }

long TVornTrain::GetWinningOut() const {
    return Measures::FirstGreatest(Network->GetLayer(OutLayer)->ActivationData(), NumOut);
}
