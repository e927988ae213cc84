/*
 * Layers keep one activation per neuron in a vector they own, and each neuron points into it, so
 * every step that inserts, erases or clones re-points the neurons' slots. A forward pass loads or
 * zeroes the activations, lets the set from each lower layer add into them, then runs the
 * activation functions. TBasicLayer holds the shared state and the cached layer-wide function;
 * TSimpleLayer and TGainLayer own neurons of their class, and AddNode and RemoveNode leave
 * numNeurons to the network.
 */
#include "NeuralNets/Layer.h"

#include <algorithm>
#include <cassert>
#include <iostream>

#include "NeuralNets/BasicNetwork.h"
#include "NeuralNets/Connections.h"

// ---------------------------------------------------------------- TBasicLayer

TBasicLayer::TBasicLayer(TBasicNetwork* network, long layerNumber, long neurons)
    : network(network),
      numNeurons(neurons),
      layerNum(layerNumber),
      activations(static_cast<std::size_t>(neurons), 0.0) {}

TBasicLayer::~TBasicLayer() = default;

void TBasicLayer::ApplyActivationFnAll(double* values) {
    for (long i = 0; i < numNeurons; ++i) {
        TBasicNeuron* neuron = GetNeuron(i);
        // A set layer-wide function wins over each neuron's own; the neurons' own functions only
        // run once ForgetActivationFnAll has cleared it.
        const ActFnPtr f = layerFn != nullptr ? layerFn : neuron->GetActivationFn();
        assert(f != nullptr);
        f(*neuron, values[i]);
    }
}

// The zeroing must come before the loop because each Aggregate adds into the activations, so
// values from the last pass would be summed in again. Lower layers are taken from 0 up to layerNum
// - 1, and the functions run only once every sum is complete.
void TBasicLayer::ForwardPropagate(const double* input) {
    const std::size_t n = static_cast<std::size_t>(numNeurons);
    if (layerNum == network->GetInputLayer()) {
        std::cerr << "!Warning: changed input layer (TSimpleLayer)" << std::endl;
        std::copy(input, input + n, activations.begin());
    } else {
        std::fill(activations.begin(), activations.begin() + static_cast<long>(n), 0.0);
    }
    for (long i = 0; i < layerNum; ++i) {
        network->NConnections(i, layerNum)->Aggregate(activations.data());
    }
    ApplyActivationFnAll(activations.data());
}

// With NDEBUG defined the assert is gone and the call does nothing.
void TBasicLayer::AddNode(long) { assert(!"this layer cannot grow"); }

void TBasicLayer::PartClone(TBasicLayer* target) const {
    target->activations.assign(static_cast<std::size_t>(numNeurons), 0.0);
    target->dimensions = dimensions;
    target->layerFn = layerFn;
}

void TBasicLayer::SetActivationFnAll(ActFnPtr f) {
    // Each SetActivationFn call clears layerFn through ForgetActivationFnAll, so layerFn must be
    // stored after this loop, not before.
    for (long i = 0; i < numNeurons; ++i) {
        GetNeuron(i)->SetActivationFn(f);
    }
    layerFn = f;
}

// Example: three neurons all linear give linear, stored for later calls; if neuron 2 differs the
// result is null and nothing is stored, so each later call scans again.
ActFnPtr TBasicLayer::GetActAll() {
    if (layerFn != nullptr) {
        return layerFn;
    }
    if (numNeurons == 0) {
        layerFn = ActNull;
        return layerFn;
    }
    const ActFnPtr first = GetNeuron(0)->GetActivationFn();
    for (long i = 1; i < numNeurons; ++i) {
        if (GetNeuron(i)->GetActivationFn() != first) {
            return nullptr;
        }
    }
    layerFn = first;
    return layerFn;
}

void TBasicLayer::SetLayerNum(long n) {
    layerNum = n;
    for (long i = 0; i < numNeurons; ++i) {
        GetNeuron(i)->SetLayerNumber(n);
    }
}

// --------------------------------------------------------------- TSimpleLayer

TSimpleLayer::TSimpleLayer(TBasicNetwork* network, long layerNumber, long count)
    : TBasicLayer(network, layerNumber, count) {
    // The base constructor has already sized activations, so the slot pointers taken here point at
    // live elements; each neuron starts with the error function.
    MakeNeurons(neurons);
}

TBasicNeuron* TSimpleLayer::GetNeuron(long i) const { return neurons[static_cast<std::size_t>(i)].get(); }

const char* TSimpleLayer::GetLayerNType() const { return "Simple"; }

long TSimpleLayer::GetLayerType() const { return 1; }

std::unique_ptr<TBasicLayer> TSimpleLayer::DeepClone(TBasicNetwork* target) const {
    return CloneAs<TSimpleLayer>(target);
}

void TSimpleLayer::CopyAllTheNodeStuff(TSimpleLayer* target) const { CopyNeurons(neurons, target, target->neurons); }

void TSimpleLayer::AddNode(long position) {
    // The neuron starts with a null slot that InsertNeuron fills along with its index and layer
    // number; its constructor does not call SetActivationFn, so layerFn stays set.
    const ActFnPtr f = layerFn != nullptr ? layerFn : ActError;
    InsertNeuron(neurons, position, std::make_unique<TBasicNeuron>(layerNum, position, nullptr, this, f));
}

void TSimpleLayer::RemoveNode(long position) { EraseNeuron(neurons, position); }

// ---------------------------------------------------------- TSimpleInputLayer

TSimpleInputLayer::TSimpleInputLayer(TBasicNetwork* network, long layerNumber, long count)
    : TSimpleLayer(network, layerNumber, count) {
    // Runs after TSimpleLayer's constructor has made the neurons, so each neuron gets the linear
    // function as well as the layer.
    SetActivationFnAll(ActLinear);
}

// No set is aggregated and no activation function runs, so input values pass through unchanged.
void TSimpleInputLayer::ForwardPropagate(const double* input) {
    const std::size_t n = static_cast<std::size_t>(numNeurons);
    if (layerNum == network->GetInputLayer()) {
        std::copy(input, input + n, activations.begin());
    } else {
        std::cerr << "!Warning: changed input layer (TSimpleInputLayer)" << std::endl;
        std::fill(activations.begin(), activations.begin() + static_cast<long>(n), 0.0);
    }
}

std::unique_ptr<TBasicLayer> TSimpleInputLayer::DeepClone(TBasicNetwork* target) const {
    return CloneAs<TSimpleInputLayer>(target);
}

const char* TSimpleInputLayer::GetLayerNType() const { return "Input"; }

// ----------------------------------------------------------------- TGainLayer

TGainLayer::TGainLayer(TBasicNetwork* network, long layerNumber, long count, double gain)
    : TBasicLayer(network, layerNumber, count) {
    MakeNeurons(neurons, gain);
}

TBasicNeuron* TGainLayer::GetNeuron(long i) const { return neurons[static_cast<std::size_t>(i)].get(); }

const char* TGainLayer::GetLayerNType() const { return "Gain"; }

std::unique_ptr<TBasicLayer> TGainLayer::DeepClone(TBasicNetwork* target) const {
    // The gain 1.0 does not last: CopyNeurons assigns each whole TGainNeuron, gain included.
    auto clone = std::make_unique<TGainLayer>(target, layerNum, numNeurons, 1.0);
    PartClone(clone.get());
    CopyNeurons(neurons, clone.get(), clone->neurons);
    return clone;
}

void TGainLayer::AddNode(long position) {
    const ActFnPtr f = layerFn != nullptr ? layerFn : ActError;
    const double gain = neurons.empty() ? 1.0 : neurons.front()->Gain();
    InsertNeuron(neurons, position, std::make_unique<TGainNeuron>(layerNum, position, nullptr, this, gain, f));
}

void TGainLayer::RemoveNode(long position) { EraseNeuron(neurons, position); }

void TGainLayer::SetGainAll(double g) {
    for (auto& neuron : neurons) {
        neuron->Gain() = g;
    }
}
