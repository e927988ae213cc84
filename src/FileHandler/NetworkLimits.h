// What a network file may hold: the one answer for the reader, which
// refuses more before it allocates anything, and for the programs that make
// new networks, which must not write a file no program could read back.
//
// Neurons and weights are counted over the whole network, every connection
// set as its full grid (from-layer neurons times to-layer neurons), whatever
// form its weights come in. Besides, when the size of the input is known,
// the neurons past kUnbackedNeurons and a set's grid past kUnbackedWeights
// are made only if the rest of the input could stand for them, so that a
// small file cannot make the reader allocate gigabytes.
#ifndef FILEHANDLER_NETWORKLIMITS_H
#define FILEHANDLER_NETWORKLIMITS_H

#include <cstddef>
#include <optional>
#include <vector>

namespace NetworkLimits {

constexpr long kMaxLayers = 1024;
constexpr long kMaxNeurons = 1L << 24;  // all layers together
constexpr long kMaxWeights = 1L << 28;  // all connection sets together
// Column kinds ("Weights", "TrainableInfo") one matrix may list.
constexpr std::size_t kMaxMatrixKinds = 9;
// Made whatever the input's size: every layer and set costs the file its
// header, so these stay in proportion to it.
constexpr long kUnbackedNeurons = 1L << 16;
constexpr long kUnbackedWeights = 4096;

// Whether a layer of `count` neurons may join layers holding `held`.
bool NeuronsFit(long held, long count);
// Whether a set between layers of `from` and `to` neurons may join sets
// holding `held` weights.
bool WeightsFit(long held, long from, long to);

// One "[All ...]" item may describe a whole layer, so a short file could
// claim millions of neurons: past kUnbackedNeurons each needs a byte of the
// rest of the input (its own item, or its share of the weights). Whether
// `total` neurons can stand with `bytesLeft` left (nothing: unknown).
bool NeuronsBacked(long total, std::optional<long> bytesLeft);
// Whether a set of `cells` weights needs the input to show it holds them:
// a larger one is measured against the rest of the input, or, when its size
// is unknown (a pipe), read in full before it is made.
bool NeedsBacking(long cells);
// A matrix lists every weight of the grid, each of its `kinds` columns a
// token of at least one character and a blank; a fully connected set holds
// every weight whatever form it comes in. Whether each fits in `bytesLeft`.
bool MatrixBacked(long cells, std::size_t kinds, long bytesLeft);
bool DenseSetBacked(long cells, long bytesLeft);

// The neurons of a layer made of parts of these counts (none negative): their
// sum, but no more than kMaxNeurons + 1 (more than any file holds), so that
// nothing overflows.
long LayerOfParts(const std::vector<long>& counts);

// What keeps a network from being read back.
enum class Fit { Fits, TooManyNeurons, TooManyWeights, Unbacked };
// For a network of layers of these sizes (none negative), each connected to
// the next by a full set: whether its file could be read back. A network
// without a single weight has nothing in its file that stands for each
// neuron, so it holds at most kUnbackedNeurons.
Fit ChainFits(const std::vector<long>& layers);

}  // namespace NetworkLimits

#endif
