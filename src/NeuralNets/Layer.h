// Layers: a numbered member of a network holding its neurons, one activation
// per neuron and an optional layer-wide activation function. Propagation is
// feed-forward by layer number: a layer sums what flows in from lower layers.
#ifndef NEURALNETS_LAYER_H
#define NEURALNETS_LAYER_H

#include <memory>
#include <vector>

#include "NeuralNets/FnRegistry.h"
#include "NeuralNets/Neuron.h"

class TBasicNetwork;

class TBasicLayer {
public:
    // `neurons` activations, all 0.0; no layer-wide function, no dimensions.
    // The network is not owned.
    TBasicLayer(TBasicNetwork* network, long layerNumber, long neurons);
    virtual ~TBasicLayer();
    TBasicLayer(const TBasicLayer&) = delete;
    TBasicLayer& operator=(const TBasicLayer&) = delete;

    // Applies to neuron i (in order) the layer-wide function, when set, else
    // the neuron's own one, with values[i]. Works in place on the layer's own
    // activations.
    virtual void ApplyActivationFnAll(double* values);
    // Neuron i; 0 <= i < GetNumNeurons() is the caller's duty.
    virtual TBasicNeuron* GetNeuron(long i) const = 0;
    // Input layer: copy of the input (with a warning); other layers: zeros.
    // Then the sets from every lower layer add their contributions, and the
    // activation functions are applied.
    virtual void ForwardPropagate(const double* input);
    // The layer-type keyword of network files.
    virtual const char* GetLayerNType() const = 0;
    // A new layer of the same class, number and neurons in `network`, with
    // zero activations. The caller owns it.
    virtual std::unique_ptr<TBasicLayer> DeepClone(TBasicNetwork* network) const = 0;
    // Insert or remove the neuron at `position`; the network changes the
    // neuron count and the connection sets (TBasicNetwork::AddNode/RemoveNode).
    virtual void RemoveNode(long position) = 0;
    // A layer class that cannot grow does not override this; calling it is a
    // programming error.
    virtual void AddNode(long position);

    // Copies the layer-level state into target: zero activations of this
    // layer's size, the dimensions and the layer-wide function.
    void PartClone(TBasicLayer* target) const;
    // Sets the layer-wide function and every neuron's function to f.
    void SetActivationFnAll(ActFnPtr f);
    // The common activation function: the layer-wide one when set; "null"
    // (stored) for a layer without neurons; the neurons' function when they
    // all agree (stored); else null.
    ActFnPtr GetActAll();
    // Drops the layer-wide function (a neuron got a function of its own).
    void ForgetActivationFnAll() { layerFn = nullptr; }

    // The optional shape of the layer: stored and copied, not interpreted.
    const std::vector<long>& GetDimensions() const { return dimensions; }
    void SetDimensions(std::vector<long> dims) { dimensions = std::move(dims); }
    long GetDimensionNumber() const { return static_cast<long>(dimensions.size()); }

    double* activation(long i) { return &activations[static_cast<std::size_t>(i)]; }
    const double* activation(long i) const { return &activations[static_cast<std::size_t>(i)]; }
    double* ActivationData() { return activations.data(); }
    const double* ActivationData() const { return activations.data(); }
    long GetLayerNum() const { return layerNum; }
    long GetNumNeurons() const { return numNeurons; }
    TBasicNetwork* GetNetwork() const { return network; }
    // Exchanges the activations buffer with `other`. The neurons' slots are
    // not touched: they keep pointing into the former buffer, now `other`.
    void SwapActivation(std::vector<double>& other) noexcept { activations.swap(other); }

protected:
    friend class TBasicNetwork;  // changes the neuron count and renumbers layers

    // Gives the layer and all its neurons the layer number n.
    void SetLayerNum(long n);
    void SetNumNeurons(long n) { numNeurons = n; }

    // Fills the empty `neurons` of a new layer with one neuron of class N a
    // position, neuron j made from its place (layer number, j, activation
    // slot, this layer) and `args`.
    template <class N, class... Args>
    void MakeNeurons(std::vector<std::unique_ptr<N>>& neurons, const Args&... args) {
        neurons.reserve(static_cast<std::size_t>(numNeurons));
        for (long j = 0; j < numNeurons; ++j) {
            neurons.push_back(std::make_unique<N>(layerNum, j, activation(j), this, args...));
        }
    }
    // Points neurons[from ..] at this layer and their position: index, layer
    // number and activation slot.
    template <class N>
    void PlaceNeurons(std::vector<std::unique_ptr<N>>& neurons, std::size_t from) {
        for (std::size_t i = from; i < neurons.size(); ++i) {
            neurons[i]->SetLayerObject(this);
            neurons[i]->SetLayerNumber(layerNum);
            neurons[i]->SetIndex(static_cast<long>(i));
            neurons[i]->SetActivationSlot(&activations[i]);
        }
    }
    // Inserts a neuron and a 0.0 activation at p; the other neurons move, not
    // re-created.
    template <class N>
    void InsertNeuron(std::vector<std::unique_ptr<N>>& neurons, long p, std::unique_ptr<N> neuron) {
        const std::size_t capacity = activations.capacity();
        activations.insert(activations.begin() + p, 0.0);
        neurons.insert(neurons.begin() + p, std::move(neuron));
        // A reallocated buffer moves every slot, otherwise only those from p.
        PlaceNeurons(neurons, activations.capacity() == capacity ? static_cast<std::size_t>(p) : 0);
    }
    // Gives each neuron of `target`, a new layer of this layer's class and
    // size, the base fields and body of this layer's neuron of the same
    // index, placed in `target` and its activation slot there.
    template <class N>
    void CopyNeurons(const std::vector<std::unique_ptr<N>>& from, TBasicLayer* target,
                     std::vector<std::unique_ptr<N>>& to) const {
        for (std::size_t i = 0; i < from.size(); ++i) {
            N& copy = *to[i];
            copy = *from[i];  // the base fields, and what N adds
            copy.DeepCopyBody(*from[i]);
            copy.SetLayerObject(target);
            copy.SetActivationSlot(target->activation(static_cast<long>(i)));
        }
    }
    // Removes neuron p and its activation; the later ones move down.
    template <class N>
    void EraseNeuron(std::vector<std::unique_ptr<N>>& neurons, long p) {
        activations.erase(activations.begin() + p);
        neurons.erase(neurons.begin() + p);
        PlaceNeurons(neurons, static_cast<std::size_t>(p));
    }

    TBasicNetwork* network;
    ActFnPtr layerFn = nullptr;  // none when null
    long numNeurons;
    long layerNum;
    std::vector<double> activations;
    std::vector<long> dimensions;
};

class TSimpleLayer : public TBasicLayer {
public:
    // `neurons` plain neurons with the "error" function.
    TSimpleLayer(TBasicNetwork* network, long layerNumber, long neurons);

    TBasicNeuron* GetNeuron(long i) const override;
    const char* GetLayerNType() const override;  // "Simple"
    std::unique_ptr<TBasicLayer> DeepClone(TBasicNetwork* network) const override;
    void RemoveNode(long position) override;
    // The new neuron gets the layer-wide function, or "error" when none.
    void AddNode(long position) override;
    virtual long GetLayerType() const;  // 1

    // Copies every neuron's base fields and body into target's neuron of the
    // same index and points it at target and its slot there.
    void CopyAllTheNodeStuff(TSimpleLayer* target) const;

protected:
    // A new layer of class L (made from network, number and size) in
    // `network`, with this layer's layer-level state and neurons: what
    // DeepClone makes of a layer that adds nothing else.
    template <class L>
    std::unique_ptr<L> CloneAs(TBasicNetwork* network) const {
        auto clone = std::make_unique<L>(network, layerNum, numNeurons);
        PartClone(clone.get());
        CopyAllTheNodeStuff(clone.get());
        return clone;
    }

    std::vector<std::unique_ptr<TBasicNeuron>> neurons;
};

class TSimpleInputLayer : public TSimpleLayer {
public:
    // A simple layer whose layer-wide and neuron functions are "linear".
    TSimpleInputLayer(TBasicNetwork* network, long layerNumber, long neurons);

    // The network's input layer copies the input and nothing else; any other
    // layer warns and yields zeros.
    void ForwardPropagate(const double* input) override;
    std::unique_ptr<TBasicLayer> DeepClone(TBasicNetwork* network) const override;
    const char* GetLayerNType() const override;  // "Input"
};

class TGainLayer : public TBasicLayer {
public:
    // `neurons` gain neurons of the given gain with the "error" function.
    TGainLayer(TBasicNetwork* network, long layerNumber, long neurons, double gain);

    TBasicNeuron* GetNeuron(long i) const override;
    const char* GetLayerNType() const override;  // "Gain"
    std::unique_ptr<TBasicLayer> DeepClone(TBasicNetwork* network) const override;
    void RemoveNode(long position) override;
    // The new neuron takes the gain of neuron 0, or 1.0 in an empty layer.
    void AddNode(long position) override;
    void SetGainAll(double g);

protected:
    std::vector<std::unique_ptr<TGainNeuron>> neurons;
};

#endif
