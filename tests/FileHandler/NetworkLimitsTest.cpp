#include "FileHandler/NetworkLimits.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using NetworkLimits::Fit;
using NetworkLimits::kMaxNeurons;
using NetworkLimits::kMaxWeights;
using NetworkLimits::kUnbackedNeurons;

// The programs that make networks ask the same question the reader answers
// while it reads: the shapes at each limit fit, one more does not.
TEST(NetworkLimits, AChainFitsUpToEachLimitExactly) {
    struct Case {
        std::vector<long> layers;
        Fit fit;
    } cases[] = {
        {{4, 1, 3}, Fit::Fits},
        {{kMaxNeurons - 2, 1, 1}, Fit::Fits},
        {{kMaxNeurons - 1, 1, 1}, Fit::TooManyNeurons},
        {{0, kMaxNeurons + 1, 0}, Fit::TooManyNeurons},
        {{4, LONG_MAX, 2}, Fit::TooManyNeurons},
        {{LONG_MAX, LONG_MAX}, Fit::TooManyNeurons},
        // 2^14 * 2^14 = 2^28 weights.
        {{1L << 14, 1L << 14}, Fit::Fits},
        {{1L << 14, 1L << 14, 1}, Fit::TooManyWeights},
        {{1, 1L << 14, 1L << 14}, Fit::TooManyWeights},
        {{1L << 13, 1L << 14, 1L << 13}, Fit::Fits},
        {{20000, 20000, 2}, Fit::TooManyWeights},
        // Without a weight nothing in the file stands for each neuron.
        {{0, kUnbackedNeurons, 0}, Fit::Fits},
        {{0, kUnbackedNeurons + 1, 0}, Fit::Unbacked},
        {{1, kUnbackedNeurons + 1, 0}, Fit::Fits},
        {{}, Fit::Fits},
    };
    for (const Case& c : cases) {
        std::string shape;
        for (long n : c.layers) shape += std::to_string(n) + " ";
        EXPECT_EQ(NetworkLimits::ChainFits(c.layers), c.fit) << shape;
    }
}

TEST(NetworkLimits, ALayerOfPartsStopsJustPastTheLimit) {
    EXPECT_EQ(NetworkLimits::LayerOfParts({}), 0);
    EXPECT_EQ(NetworkLimits::LayerOfParts({3, 3, 2}), 8);
    EXPECT_EQ(NetworkLimits::LayerOfParts({kMaxNeurons - 2, 2}), kMaxNeurons);
    EXPECT_EQ(NetworkLimits::LayerOfParts({kMaxNeurons - 2, 3}), kMaxNeurons + 1);
    EXPECT_EQ(NetworkLimits::LayerOfParts({3, LONG_MAX, LONG_MAX}), kMaxNeurons + 1);
}

TEST(NetworkLimits, WhatTheRestOfTheInputMustHold) {
    // Neurons past the unbacked number need a byte each, when the size is known.
    EXPECT_TRUE(NetworkLimits::NeuronsBacked(kUnbackedNeurons, 0));
    EXPECT_FALSE(NetworkLimits::NeuronsBacked(kUnbackedNeurons + 1, 0));
    EXPECT_TRUE(NetworkLimits::NeuronsBacked(kUnbackedNeurons + 10, 10));
    EXPECT_FALSE(NetworkLimits::NeuronsBacked(kUnbackedNeurons + 11, 10));
    EXPECT_TRUE(NetworkLimits::NeuronsBacked(kMaxNeurons, std::nullopt));

    EXPECT_FALSE(NetworkLimits::NeedsBacking(NetworkLimits::kUnbackedWeights));
    EXPECT_TRUE(NetworkLimits::NeedsBacking(NetworkLimits::kUnbackedWeights + 1));

    // Two bytes a cell and column kind; a dense set two bytes a weight.
    EXPECT_TRUE(NetworkLimits::MatrixBacked(5000, 2, 20000));
    EXPECT_FALSE(NetworkLimits::MatrixBacked(5000, 2, 19999));
    EXPECT_TRUE(NetworkLimits::MatrixBacked(kMaxWeights, NetworkLimits::kMaxMatrixKinds, LONG_MAX));
    EXPECT_TRUE(NetworkLimits::DenseSetBacked(5000, 10000));
    EXPECT_FALSE(NetworkLimits::DenseSetBacked(5000, 9999));

    EXPECT_TRUE(NetworkLimits::NeuronsFit(kMaxNeurons - 5, 5));
    EXPECT_FALSE(NetworkLimits::NeuronsFit(kMaxNeurons - 5, 6));
    EXPECT_TRUE(NetworkLimits::WeightsFit(kMaxWeights, 0, LONG_MAX));
    EXPECT_TRUE(NetworkLimits::WeightsFit(kMaxWeights - 6, 2, 3));
    EXPECT_FALSE(NetworkLimits::WeightsFit(kMaxWeights - 5, 2, 3));
    EXPECT_FALSE(NetworkLimits::WeightsFit(0, 2, LONG_MAX));
}
