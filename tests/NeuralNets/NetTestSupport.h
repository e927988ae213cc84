// Small networks and random-sequence helpers shared by the network tests.
#ifndef TESTS_NEURALNETS_NETTESTSUPPORT_H
#define TESTS_NEURALNETS_NETTESTSUPPORT_H

#include <memory>
#include <vector>

#include "NeuralNets/BasicNetwork.h"
#include "Portable/Random.h"

// Layers 0 (simple), 1 (input layer), 2 (simple, hidden), 3 (simple, output);
// sets 1->2 and 2->3 made with the network's own Connect.
template <class Net>
std::unique_ptr<Net> MakeFourLayer(long s0 = 0, long s1 = 3, long s2 = 2, long s3 = 1) {
    auto net = std::make_unique<Net>(4);
    net->SetLayer(0, std::make_unique<TSimpleLayer>(net.get(), 0, s0));
    net->SetLayer(1, std::make_unique<TSimpleInputLayer>(net.get(), 1, s1));
    net->SetLayer(2, std::make_unique<TSimpleLayer>(net.get(), 2, s2));
    net->SetLayer(3, std::make_unique<TSimpleLayer>(net.get(), 3, s3));
    net->GetLayer(2)->SetActivationFnAll(ActLinear);
    net->GetLayer(3)->SetActivationFnAll(ActLinear);
    net->Connect(1, 2);
    net->Connect(2, 3);
    return net;
}

// Weight (f, t) = (f + 1) + (t + 1) / 10, so every weight tells its place.
inline double Tag(long f, long t) { return (f + 1) + (t + 1) / 10.0; }

inline void TagWeights(TBasicConnections& set) {
    for (long t = 0; t < set.GetToLayerSize(); ++t) {
        for (long f = 0; f < set.GetFromLayerSize(); ++f) {
            *set.NWeight(f, t) = Tag(f, t);
        }
    }
}

// The weights that n draws after seeding produce.
inline std::vector<double> Draws(unsigned seed, int n, double min, double max) {
    Portable::SeedRandom(seed);
    std::vector<double> values;
    for (int i = 0; i < n; ++i) {
        values.push_back(Portable::RandomWeight(min, max));
    }
    return values;
}

// The k-th (0-based) raw draw after seeding.
inline int NthDraw(unsigned seed, int k) {
    Portable::SeedRandom(seed);
    for (int i = 0; i < k; ++i) {
        Portable::Random();
    }
    return Portable::Random();
}

#endif
