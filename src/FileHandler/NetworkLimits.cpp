/*
 * Implements the size tests for network files; each compares a count with what remains under a
 * limit, by subtracting or dividing, so that no count a file declares can overflow long.
 */
#include "FileHandler/NetworkLimits.h"

namespace NetworkLimits {

bool NeuronsFit(long held, long count) { return count <= kMaxNeurons - held; }

// A zero from-layer adds no weights and must not be divided by. With held 0 and from 2^14, to may
// reach 2^28 / 2^14 = 2^14.
bool WeightsFit(long held, long from, long to) { return from == 0 || to <= (kMaxWeights - held) / from; }

bool NeuronsBacked(long total, std::optional<long> bytesLeft) {
    return total <= kUnbackedNeurons || !bytesLeft || total - kUnbackedNeurons <= *bytesLeft;
}

bool NeedsBacking(long cells) { return cells > kUnbackedWeights; }

// Within the limits no product overflows: cells <= 2^28, kinds <= 9.
bool MatrixBacked(long cells, std::size_t kinds, long bytesLeft) {
    return 2 * cells * static_cast<long>(kinds) <= bytesLeft;
}

bool DenseSetBacked(long cells, long bytesLeft) { return 2 * cells <= bytesLeft; }

long LayerOfParts(const std::vector<long>& counts) {
    long sum = 0;
    for (long m : counts) {
        if (!NeuronsFit(sum, m)) return kMaxNeurons + 1;
        sum += m;
    }
    return sum;
}

Fit ChainFits(const std::vector<long>& layers) {
    long neurons = 0;
    for (long n : layers) {
        if (!NeuronsFit(neurons, n)) return Fit::TooManyNeurons;
        neurons += n;
    }
    // Weights are checked only once the neurons fit, so TooManyNeurons is reported when both
    // limits are passed.
    long weights = 0;
    for (std::size_t k = 1; k < layers.size(); ++k) {
        if (!WeightsFit(weights, layers[k - 1], layers[k])) return Fit::TooManyWeights;
        weights += layers[k - 1] * layers[k];
    }
    if (weights == 0 && neurons > kUnbackedNeurons) return Fit::Unbacked;
    return Fit::Fits;
}

}  // namespace NetworkLimits
