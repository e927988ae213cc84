// Recall settings and small NVorn networks shared by the evolving-network
// tests.
#ifndef TESTS_VORN_VORNTESTSUPPORT_H
#define TESTS_VORN_VORNTESTSUPPORT_H

#include <memory>
#include <vector>

#include "KQmessage/KQstructure.h"
#include "Vorn/NVorn/NVorn.h"
#include "Vorn/SVorn/SVorn.h"

// Settings with "Method" (when given) and "Threshold" (when given).
inline std::unique_ptr<TKQstructure> Settings(const char* method, const char* threshold = nullptr) {
    auto params = std::make_unique<TKQstructure>("recall");
    if (method != nullptr) params->AssignRef("Method", method);
    if (threshold != nullptr) params->AssignRef("Threshold", threshold);
    return params;
}

// An NVorn network whose node r holds the input exemplar in[r] and the
// output exemplar out[r].
inline std::unique_ptr<TNVorn> MakeNVorn(const std::vector<std::vector<double>>& in,
                                         const std::vector<std::vector<double>>& out, const TNVornDistance* prototype,
                                         long inputs, long outputs) {
    auto net = std::make_unique<TNVorn>(inputs, static_cast<long>(in.size()), prototype, outputs);
    for (std::size_t r = 0; r < in.size(); ++r) {
        for (std::size_t i = 0; i < in[r].size(); ++i) {
            *net->NConnections(1, 2)->NWeight(static_cast<long>(i), static_cast<long>(r)) = in[r][i];
        }
        for (std::size_t o = 0; o < out[r].size(); ++o) {
            *net->NConnections(2, 3)->NWeight(static_cast<long>(r), static_cast<long>(o)) = out[r][o];
        }
    }
    return net;
}

// An SVorn whose node r holds the input exemplar in[r] and the outputs out[r].
inline std::unique_ptr<TSVorn> MakeSVorn(const std::vector<std::vector<double>>& in,
                                         const std::vector<std::vector<double>>& out, long inputs, long outputs) {
    auto net = std::make_unique<TSVorn>(inputs, static_cast<long>(in.size()), outputs);
    for (std::size_t r = 0; r < in.size(); ++r) {
        for (std::size_t i = 0; i < in[r].size(); ++i)
            *net->NConnections(1, 2)->NWeight(static_cast<long>(i), static_cast<long>(r)) = in[r][i];
        for (std::size_t o = 0; o < out[r].size(); ++o)
            *net->NConnections(2, 3)->NWeight(static_cast<long>(r), static_cast<long>(o)) = out[r][o];
    }
    return net;
}

inline std::vector<double> Activations(const TBasicLayer& layer) {
    const double* a = layer.ActivationData();
    return std::vector<double>(a, a + layer.GetNumNeurons());
}

#endif
