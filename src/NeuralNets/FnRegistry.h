// Activation functions and the per-network registry that names them.
// A function computes a neuron's activation from its net input and writes it
// into the neuron's activation slot. Functions are compared by identity, so
// each name maps to exactly one function object.
#ifndef NEURALNETS_FNREGISTRY_H
#define NEURALNETS_FNREGISTRY_H

#include <string>
#include <vector>

class TBasicNeuron;

using ActFnPtr = void (*)(TBasicNeuron& neuron, double x);

// "error": the function of an unconfigured neuron; leaves the activation as it is.
void ActError(TBasicNeuron& neuron, double x);
// "null": what a layer without neurons reports; leaves the activation as it is.
void ActNull(TBasicNeuron& neuron, double x);
// "bias": 1.0 whatever x is.
void ActBias(TBasicNeuron& neuron, double x);
// "linear": x.
void ActLinear(TBasicNeuron& neuron, double x);
// The saturated-linear value: 1.0 above 1.0 (NaN included), 0.0 at or below
// 0.0, else x. Layers that apply it in their own loops use this one.
inline double SatLin(double x) {
    // "Above 1.0" is tested first and a NaN counts as above 1.0.
    return !(x <= 1.0) ? 1.0 : (x <= 0.0 ? 0.0 : x);
}
// "saturated-linear": SatLin(x).
void ActSatLin(TBasicNeuron& neuron, double x);
// "sigmoid": 1e-300 below -500.0, else 1 / (1 + exp(-x)).
void ActSigmoid(TBasicNeuron& neuron, double x);
// "tanh": tanh(x).
void ActTanh(TBasicNeuron& neuron, double x);
// The gain functions use the neuron's gain, or 1.0 for a neuron without one.
// "linear-gain": gain * x.
void ActGainLinear(TBasicNeuron& neuron, double x);
// "sigmoid-gain": 1 / (1 + exp(-gain * x)), no lower clamp.
void ActGainSigmoid(TBasicNeuron& neuron, double x);
// "tanh-gain": tanh(x * gain).
void ActGainTanh(TBasicNeuron& neuron, double x);

class TFnRegistry {
public:
    TFnRegistry();  // empty, room for 16 entries
    virtual ~TFnRegistry();
    TFnRegistry(const TFnRegistry&) = delete;
    TFnRegistry& operator=(const TFnRegistry&) = delete;

    // Registers the ten standard functions in their fixed order.
    virtual void RegisterActFnAll();

    // Appends {name, f}. Registering a name twice is a programming error; if
    // it happens anyway the newer entry wins every look-up.
    void RegisterActFn(ActFnPtr f, const char* name);

    // Function of the newest entry with that name (case-insensitive);
    // ActError when no entry has it.
    ActFnPtr StringToActFn(const char* name) const;

    // Name of the newest entry holding f (the registry's own text), or null.
    const char* ActFnToString(ActFnPtr f) const;

    // The function slot of the newest entry with that name; an unknown name
    // gets a new entry with a null function. Assigning through the reference
    // registers or replaces. The reference lasts until the next append.
    ActFnPtr& operator[](const char* name);

    long GetNumEntries() const { return static_cast<long>(entries.size()); }
    long GetCapacity() const { return capacity; }

private:
    struct Entry {
        std::string name;
        ActFnPtr function;
    };
    Entry* FindName(const char* name);
    const Entry* FindName(const char* name) const;
    void Append(const char* name, ActFnPtr f);

    std::vector<Entry> entries;
    long capacity = 16;  // doubles whenever an append finds it full
};

#endif
