/*
 * Defines the activation functions, each of which writes its result through the neuron's
 * activation pointer, and a registry that pairs names with these function pointers. Entries are
 * kept in insertion order, and every look-up scans from the newest end, comparing names without
 * regard to case, so a later entry shadows an earlier one. RegisterActFnAll fills in the ten
 * standard names. StringToActFn and ActFnToString translate in either direction, and operator[]
 * finds or creates a slot.
 */
#include "NeuralNets/FnRegistry.h"

#include <cassert>
#include <cmath>

#include "NeuralNets/Neuron.h"
#include "Portable/Portable.h"

namespace {

// The gain functions are meant for gain neurons; any other neuron counts as
// having gain 1.0.
double GainOf(const TBasicNeuron& neuron) {
    // A failed dynamic_cast yields null, which selects gain 1.0, so the gain variants reduce to
    // their plain forms on ordinary neurons.
    const auto* gainNeuron = dynamic_cast<const TGainNeuron*>(&neuron);
    return gainNeuron != nullptr ? gainNeuron->Gain() : 1.0;
}

}  // namespace

void ActError(TBasicNeuron&, double) {}

void ActNull(TBasicNeuron&, double) {}

void ActBias(TBasicNeuron& neuron, double) { *neuron.activation() = 1.0; }

void ActLinear(TBasicNeuron& neuron, double x) { *neuron.activation() = x; }

void ActSatLin(TBasicNeuron& neuron, double x) { *neuron.activation() = SatLin(x); }

void ActSigmoid(TBasicNeuron& neuron, double x) {
    // Example: x = -600 stores 1e-300 without calling exp, while x = 0 gives 1 / (1 + 1) = 0.5.
    if (x < -500.0) {
        *neuron.activation() = 1e-300;
    } else {
        *neuron.activation() = 1.0 / (1.0 + std::exp(-x));
    }
}

void ActTanh(TBasicNeuron& neuron, double x) { *neuron.activation() = std::tanh(x); }

void ActGainLinear(TBasicNeuron& neuron, double x) { *neuron.activation() = GainOf(neuron) * x; }

void ActGainSigmoid(TBasicNeuron& neuron, double x) {
    *neuron.activation() = 1.0 / (1.0 + std::exp(-GainOf(neuron) * x));
}

void ActGainTanh(TBasicNeuron& neuron, double x) { *neuron.activation() = std::tanh(x * GainOf(neuron)); }

TFnRegistry::TFnRegistry() { entries.reserve(static_cast<std::size_t>(capacity)); }

TFnRegistry::~TFnRegistry() = default;

void TFnRegistry::RegisterActFnAll() {
    RegisterActFn(ActError, "error");
    RegisterActFn(ActNull, "null");
    RegisterActFn(ActBias, "bias");
    RegisterActFn(ActLinear, "linear");
    RegisterActFn(ActSatLin, "saturated-linear");
    RegisterActFn(ActSigmoid, "sigmoid");
    RegisterActFn(ActTanh, "tanh");
    RegisterActFn(ActGainLinear, "linear-gain");
    RegisterActFn(ActGainSigmoid, "sigmoid-gain");
    RegisterActFn(ActGainTanh, "tanh-gain");
}

void TFnRegistry::RegisterActFn(ActFnPtr f, const char* name) {
    // The check runs only when NDEBUG is not defined; otherwise a duplicate is appended and
    // shadows the older entry.
    assert(FindName(name) == nullptr && "strcasecmp(p,pp->name)!=0");
    Append(name, f);
}

ActFnPtr TFnRegistry::StringToActFn(const char* name) const {
    const Entry* e = FindName(name);
    return e != nullptr ? e->function : ActError;
}

const char* TFnRegistry::ActFnToString(ActFnPtr f) const {
    // Because the scan runs newest-first, a function registered under two names reports the later
    // name.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->function == f) {
            return it->name.c_str();
        }
    }
    return nullptr;
}

ActFnPtr& TFnRegistry::operator[](const char* name) {
    Entry* e = FindName(name);
    if (e == nullptr) {
        // Append may reallocate the vector, so the entry pointer is taken again from back()
        // afterwards.
        Append(name, nullptr);
        e = &entries.back();
    }
    return e->function;
}

TFnRegistry::Entry* TFnRegistry::FindName(const char* name) {
    return const_cast<Entry*>(static_cast<const TFnRegistry*>(this)->FindName(name));
}

const TFnRegistry::Entry* TFnRegistry::FindName(const char* name) const {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (Portable::EqualNoCase(it->name, name)) {
            return &*it;
        }
    }
    return nullptr;
}

void TFnRegistry::Append(const char* name, ActFnPtr f) {
    // Example: the seventeenth append finds 16 entries against capacity 16, so it doubles capacity
    // to 32 and reserves that much before pushing.
    if (static_cast<long>(entries.size()) == capacity) {
        capacity *= 2;
        entries.reserve(static_cast<std::size_t>(capacity));
    }
    entries.push_back(Entry{name, f});
}
