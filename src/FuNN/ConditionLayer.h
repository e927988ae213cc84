// The condition layer of the fuzzy networks: the fuzzifier. One condition
// neuron per input MF, grouped by input (input-major). Each MF is a triangle
// peaking at the neuron's centre with its feet at the neighbouring MFs'
// centres; the first and last MF of an input are shoulders. The centres are
// also the input-to-condition weights (TToConditionConnections).
//
// Also the two activation functions of the fuzzy family: "FuNN-condition"
// (the membership function of a condition neuron) and "cog" (the name of the
// defuzzifying layer's function).
#ifndef FUNN_CONDITIONLAYER_H
#define FUNN_CONDITIONLAYER_H

#include <memory>
#include <vector>

#include "NeuralNets/FnRegistry.h"
#include "NeuralNets/Layer.h"
#include "NeuralNets/Neuron.h"

// "FuNN-condition": the membership degree of x in the neuron's MF. Given a
// neuron that is not a condition neuron it raises "Invalid Network Type".
void ActCondition(TBasicNeuron& neuron, double x);
// "cog": x. Names the defuzzifying layer's function, which its propagation
// never applies.
void ActCOG(TBasicNeuron& neuron, double x);
// Adds "cog" and "FuNN-condition" (in that order) to a fuzzy network's
// registry as functions of its family (TBasicNetwork::AddFamilyActFn), so
// that copies and clones of the network know them too. The EFuNN family's
// AddActivationFunctions and the fuzzy networks' constructors call it.
void AddFuzzyActFns(TBasicNetwork& network);

// MF k of m evenly spaced over [0, 1]: 0.0, k / (m - 1), exactly 1.0 last.
double EvenlySpacedMF(long k, long m);

class TConditionNeuron : public TBasicNeuron {
public:
    using TBasicNeuron::TBasicNeuron;

    long GetParameterNumber() const override;  // 0: no named parameters

    // The degree of x in this neuron's MF.
    double Membership(double x) const {
        const double c = centre;
        if (left == nullptr && x <= c) return 1.0;
        if (right == nullptr && x >= c) return 1.0;
        if (right != nullptr && c <= x && x < right->centre) return 1.0 - (x - c) / (right->centre - c);
        if (left != nullptr && left->centre < x && x <= c) return 1.0 - (c - x) / (c - left->centre);
        return 0.0;  // at or beyond a neighbour's centre, or not a number
    }

    double& Centre() { return centre; }
    double Centre() const { return centre; }
    TConditionNeuron* LeftNeighbour() const { return left; }
    TConditionNeuron* RightNeighbour() const { return right; }
    void SetNeighbours(TConditionNeuron* l, TConditionNeuron* r) {
        left = l;
        right = r;
    }
    bool& CentreTrainable() { return centreTrainable; }
    bool CentreTrainable() const { return centreTrainable; }

private:
    double centre = 0.0;                // meaningful once init or a file sets it
    TConditionNeuron* left = nullptr;   // same layer, not owned
    TConditionNeuron* right = nullptr;  // same layer, not owned
    bool centreTrainable = true;
};

class TConditionLayer : public TBasicLayer {
public:
    // `neurons` condition neurons with the "FuNN-condition" function; no MF
    // structure until init.
    TConditionLayer(TBasicNetwork* network, long layerNumber, long neurons);

    // Sets the MF structure: numInputs inputs with mfPerInput[i] MFs each,
    // input-major; neighbours inside each input's block; evenly spaced
    // centres. Counts that do not fit the layer (below 2, or not summing to
    // the neuron count) are kept but never address a neuron outside the
    // layer; IsComplete() then answers false.
    void init(long numInputs, const long* mfPerInput);
    // Evenly spaced centres for the first n inputs.
    void InitCentres(long n);
    // Whether init gave every neuron an input, every input at least two MFs
    // and the counts sum to the neuron count.
    bool IsComplete() const { return complete; }
    // Whether the MF structure is complete over `inputs` inputs, the neurons
    // of the layer below.
    bool Covers(long inputs) const { return complete && numInputs == inputs; }

    TBasicNeuron* GetNeuron(long i) const override;
    TConditionNeuron& GetConditionNeuron(long i) const { return *neurons[static_cast<std::size_t>(i)]; }
    // Copies, for each neuron, the activation of its input in the layer below
    // and replaces it by the membership degree. A layer without a complete MF
    // structure, or with more inputs than the layer below has neurons, raises
    // "Invalid Network Type".
    void ForwardPropagate(const double* in) override;
    const char* GetLayerNType() const override;  // "FuzzyCondition"
    // Same number, size and MF structure; centres and centre-trainable flags
    // copied; neighbours point into the clone.
    std::unique_ptr<TBasicLayer> DeepClone(TBasicNetwork* network) const override;
    void RemoveNode(long position) override;  // does nothing
    long GetLayerType() const { return 4; }

    // No argument of the look-ups is range-tested.
    // MF index of neuron j within its input.
    long GetMFIdxForNeuron(long j) const {
        return j - firstOfInput[static_cast<std::size_t>(inputOfNode[static_cast<std::size_t>(j)])];
    }
    // Neuron index of MF m of input i.
    long GetMFNeuronForInputAndClass(long i, long m) const { return m + firstOfInput[static_cast<std::size_t>(i)]; }
    // The neuron indices of input i in increasing order; returns their count.
    long GetNeuronsForInput(long i, std::vector<long>& indices) const;
    // First neuron of input i (i may be NumInputs: the end of the last block).
    long GetFirstNeuronOfInput(long i) const { return firstOfInput[static_cast<std::size_t>(i)]; }

    long GetNumInputs() const { return numInputs; }
    const std::vector<long>& GetMFPerInput() const { return mfPerInput; }
    // Input of each neuron; -1 for a neuron that no input's block covers.
    const std::vector<long>& GetInputOfNode() const { return inputOfNode; }

private:
    std::vector<std::unique_ptr<TConditionNeuron>> neurons;
    std::vector<long> inputOfNode;
    std::vector<long> mfPerInput;
    // firstOfInput[i]: the sum of the counts before input i (one entry more
    // than inputs), so the look-ups need no rescan.
    std::vector<long> firstOfInput{0};
    long numInputs = 0;
    bool complete = false;
};

#endif
