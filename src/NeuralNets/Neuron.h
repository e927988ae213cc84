// Neurons: the per-node part of a layer. A neuron knows its place (layer
// number, index), its activation slot inside the owning layer's activations
// and its activation function; the layer owns the neuron.
#ifndef NEURALNETS_NEURON_H
#define NEURALNETS_NEURON_H

#include <string>

#include "NeuralNets/FnRegistry.h"

class TBasicLayer;

class TBasicNeuron {
public:
    TBasicNeuron() = default;
    TBasicNeuron(long layerNumber, long index, double* activationSlot, TBasicLayer* layer,
                 ActFnPtr function = ActError);
    virtual ~TBasicNeuron() = default;
    // Copying copies the five base fields (place, slot, layer, function).
    TBasicNeuron(const TBasicNeuron&) = default;
    TBasicNeuron& operator=(const TBasicNeuron&) = default;

    // Runs the neuron's own activation function on x.
    virtual void ApplyActivationFn(double x);
    virtual long GetParameterNumber() const;
    virtual void GetParameters(double* out) const;
    virtual void SetParameters(const double* in);
    // A plain neuron has no parameters: asking for a name is a programming error.
    virtual std::string GetParamName(long i) const;
    // Copies what a derived neuron adds to the base fields.
    virtual void DeepCopyBody(const TBasicNeuron& source);

    double* activation() const { return activationSlot; }
    long GetIndex() const { return index; }
    long GetLayer() const { return layerNumber; }  // the layer's number
    TBasicLayer* GetLayerObject() const { return layer; }
    ActFnPtr GetActivationFn() const { return function; }
    // Sets the neuron's function; its layer then has no known common function.
    void SetActivationFn(ActFnPtr f);

    // Placing a neuron is the owning layer's business.
    void SetIndex(long i) { index = i; }
    void SetLayerNumber(long n) { layerNumber = n; }
    void SetActivationSlot(double* slot) { activationSlot = slot; }
    void SetLayerObject(TBasicLayer* owner) { layer = owner; }

private:
    long layerNumber = 0;
    long index = 0;
    double* activationSlot = nullptr;
    TBasicLayer* layer = nullptr;
    ActFnPtr function = ActError;
};

class TGainNeuron : public TBasicNeuron {
public:
    TGainNeuron() = default;
    TGainNeuron(long layerNumber, long index, double* activationSlot, TBasicLayer* layer, double gain = 1.0,
                ActFnPtr function = ActError);

    long GetParameterNumber() const override;  // 1
    void GetParameters(double* out) const override;
    void SetParameters(const double* in) override;
    std::string GetParamName(long i) const override;  // "Gain"

    double& Gain() { return gain; }
    double Gain() const { return gain; }

private:
    double gain = 1.0;
};

#endif
