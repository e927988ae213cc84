/*
 * Neurons hold their place, a pointer to their slot in the layer's activations and an activation
 * function; a gain neuron adds one parameter, read and written through the parameter accessors.
 */
#include "NeuralNets/Neuron.h"

#include <cassert>

#include "NeuralNets/Layer.h"

TBasicNeuron::TBasicNeuron(long layerNumber, long index, double* activationSlot, TBasicLayer* layer, ActFnPtr function)
    : layerNumber(layerNumber), index(index), activationSlot(activationSlot), layer(layer), function(function) {}

void TBasicNeuron::ApplyActivationFn(double x) {
    assert(function != nullptr);
    function(*this, x);
}

long TBasicNeuron::GetParameterNumber() const { return 0; }

void TBasicNeuron::GetParameters(double*) const {}

void TBasicNeuron::SetParameters(const double*) {}

std::string TBasicNeuron::GetParamName(long) const {
    assert(!"a plain neuron has no parameters");
    return std::string();
}

void TBasicNeuron::DeepCopyBody(const TBasicNeuron&) {}

// Clearing the layer's cached function makes TBasicLayer::GetActAll scan the neurons again rather
// than report a function that may no longer be shared.
void TBasicNeuron::SetActivationFn(ActFnPtr f) {
    function = f;
    if (layer != nullptr) {
        layer->ForgetActivationFnAll();
    }
}

TGainNeuron::TGainNeuron(long layerNumber, long index, double* activationSlot, TBasicLayer* layer, double gain,
                         ActFnPtr function)
    : TBasicNeuron(layerNumber, index, activationSlot, layer, function), gain(gain) {}

long TGainNeuron::GetParameterNumber() const { return 1; }

void TGainNeuron::GetParameters(double* out) const { out[0] = gain; }

// in must hold GetParameterNumber() values, here one.
void TGainNeuron::SetParameters(const double* in) { gain = in[0]; }

std::string TGainNeuron::GetParamName(long i) const {
    assert(i == 0 && "a gain neuron has one parameter");
    (void)i;
    return "Gain";
}
