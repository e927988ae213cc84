// The defuzzifying output layer of the fuzzy networks: one neuron per output,
// each the centre of gravity of its output MFs' singletons weighted by the
// activations of their action neurons in the layer below. The singletons are
// the action-to-output weights (TToOutputConnections).
#ifndef FUNN_FUNNOUTPUTLAYER_H
#define FUNN_FUNNOUTPUTLAYER_H

#include <memory>
#include <vector>

#include "NeuralNets/Layer.h"

class TFuNNOutputLayer : public TSimpleLayer {
public:
    // One plain neuron per output; no MF structure until init.
    TFuNNOutputLayer(TBasicNetwork* network, long layerNumber, long outputs);

    // numActions action neurons, output-major, mfPerOutput[o] of them for each
    // of the layer's outputs. Counts that do not fit (below 2, or not summing
    // to numActions) are kept but never address an action outside
    // numActions; IsComplete() then answers false.
    void init(long numActions, const long* mfPerOutput);
    bool IsComplete() const { return complete; }
    // Whether the MF structure is complete over `actions` action neurons,
    // the neurons of the layer below.
    bool Covers(long actions) const { return complete && numActions == actions; }

    // Centre of gravity per output; 0.0 where the weighted sum or the sum of
    // the activations is 0.0. No activation function is applied; `in` is not
    // read. A layer below or a connection set that does not fit the MF
    // structure raises "Invalid Network Type".
    void ForwardPropagate(const double* in) override;
    const char* GetLayerNType() const override;  // "Defuzzify"
    std::unique_ptr<TBasicLayer> DeepClone(TBasicNetwork* network) const override;
    long GetLayerType() const override;  // 5

    // No argument of the look-ups is range-tested.
    long GetMFIdxForNeuron(long a) const {
        return a - firstOfOutput[static_cast<std::size_t>(outputOfNode[static_cast<std::size_t>(a)])];
    }
    long GetMFNeuronForOutputAndClass(long o, long m) const { return m + firstOfOutput[static_cast<std::size_t>(o)]; }
    // First action neuron of output o (o may be the output count).
    long GetFirstActionOfOutput(long o) const { return firstOfOutput[static_cast<std::size_t>(o)]; }

    long GetNumActions() const { return numActions; }
    const std::vector<long>& GetMFPerOutput() const { return mfPerOutput; }
    // Output of each action neuron; -1 for one that no output's block covers.
    const std::vector<long>& GetOutputOfNode() const { return outputOfNode; }

private:
    long numActions = 0;
    std::vector<long> mfPerOutput;
    std::vector<long> outputOfNode;
    std::vector<long> firstOfOutput{0};  // prefix sums of the counts
    bool complete = false;
    std::vector<double> num;  // scratch, kept between passes
    std::vector<double> den;
};

#endif
