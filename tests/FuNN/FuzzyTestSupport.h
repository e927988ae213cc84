// Small networks holding the fuzzy layers, for the layer and set tests.
#ifndef TESTS_FUNN_FUZZYTESTSUPPORT_H
#define TESTS_FUNN_FUZZYTESTSUPPORT_H

#include <memory>
#include <vector>

#include "FuNN/ConditionLayer.h"
#include "FuNN/FuNNOutputLayer.h"
#include "NeuralNets/BasicNetwork.h"

// Layers 0 (empty), 1 (input, one neuron per count), 2 (condition layer
// over those counts, "FuNN-condition").
inline std::unique_ptr<TBasicNetwork> MakeConditionNet(const std::vector<long>& mfPerInput) {
    auto net = std::make_unique<TBasicNetwork>(3);
    const auto nIn = static_cast<long>(mfPerInput.size());
    long nCond = 0;
    for (long m : mfPerInput) nCond += m;
    net->SetLayer(0, std::make_unique<TSimpleLayer>(net.get(), 0, 0));
    net->SetLayer(1, std::make_unique<TSimpleInputLayer>(net.get(), 1, nIn));
    auto condition = std::make_unique<TConditionLayer>(net.get(), 2, nCond);
    condition->SetActivationFnAll(ActCondition);
    condition->init(nIn, mfPerInput.data());
    net->SetLayer(2, std::move(condition));
    return net;
}

inline TConditionLayer& Condition(TBasicNetwork& net) { return dynamic_cast<TConditionLayer&>(*net.GetLayer(2)); }

// The degrees of the condition layer for one input vector.
inline std::vector<double> Fuzzify(TBasicNetwork& net, const std::vector<double>& input) {
    net.GetLayer(1)->ForwardPropagate(input.data());
    net.GetLayer(2)->ForwardPropagate(input.data());
    const TBasicLayer& layer = *net.GetLayer(2);
    return std::vector<double>(layer.ActivationData(), layer.ActivationData() + layer.GetNumNeurons());
}

// Layers 0 (empty), 1 (action layer: one neuron per MF of all outputs),
// 2 (defuzzifying layer over those counts, "cog").
inline std::unique_ptr<TBasicNetwork> MakeOutputNet(const std::vector<long>& mfPerOutput) {
    auto net = std::make_unique<TBasicNetwork>(3);
    const auto nOut = static_cast<long>(mfPerOutput.size());
    long nAct = 0;
    for (long m : mfPerOutput) nAct += m;
    net->SetLayer(0, std::make_unique<TSimpleLayer>(net.get(), 0, 0));
    net->SetLayer(1, std::make_unique<TSimpleInputLayer>(net.get(), 1, nAct));
    auto output = std::make_unique<TFuNNOutputLayer>(net.get(), 2, nOut);
    output->SetActivationFnAll(ActCOG);
    output->init(nAct, mfPerOutput.data());
    net->SetLayer(2, std::move(output));
    return net;
}

inline TFuNNOutputLayer& Defuzzifier(TBasicNetwork& net) { return dynamic_cast<TFuNNOutputLayer&>(*net.GetLayer(2)); }

#endif
