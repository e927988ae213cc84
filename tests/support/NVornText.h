// Texts of the files an NVorn program reads, for tests that make their own.
#ifndef TESTS_SUPPORT_NVORNTEXT_H
#define TESTS_SUPPORT_NVORNTEXT_H

#include <string>
#include <vector>

namespace TestSupport {

// An NVorn without nodes, as "Starting an NVorn" (docs/examples.md) makes one.
inline std::string EmptyNVorn(long inputs, long outputs, const std::string& measure) {
    // The counts as text, reused in the header and in the layer sizes.
    const std::string n = std::to_string(inputs), m = std::to_string(outputs);
    // A connection block between two numbered layers: fully connected, unprunable and unfreezable,
    // with an empty weight matrix.
    auto matrix = [](long from, long to) {
        return "[ConnectionLayer]\n[LayerFrom = " + std::to_string(from) + "]\n[LayerTo = " + std::to_string(to) +
               "]\n[ConnectionType = FullyConnected]\n[Attributes UnPrunable UnFreezable ]\n[Matrix Weights ]\n"
               "[~Matrix]\n[~ConnectionLayer]\n\n";
    };
    // Four layers: 0 is a null placeholder and 1 the input layer of n neurons. Layer 2 is an
    // evolving layer with no neurons, n variables and `measure` as its DistanceMeasure, copied
    // verbatim. Layer 3 is a gain layer of m outputs. Connection blocks join 1 to 2 and 2 to 3.
    return "[FormatVersion = 1.0]\n\n[NeuralNetwork]\n[NetworkType = NVorn]\n\n[NetworkInformation]\n"
           "[NumberOfLayers = 4]\n[InputLayer = 1]\n[OutputLayer = 3]\n[NumberOfInputs = " +
           n + "]\n[NumberOfOutputs = " + m +
           "]\n[~NetworkInformation]\n\n[Layer = 0]\n[LayerType = Simple]\n[NumberOfNeurons = 0]\n"
           "[All ActivationFunction=null ]\n[~Layer]\n\n[Layer = 1]\n[LayerType = NVornInputLayer]\n"
           "[NumberOfNeurons = " +
           n +
           "]\n[All ActivationFunction=linear ]\n[~Layer]\n\n[Layer = 2]\n[LayerType = NVornEvolvingLayer]\n"
           "[NumberOfNeurons = 0]\n[All ActivationFunction=saturated-linear ]\n[NVornEvolvingLayer]\n"
           "[DistanceMeasure = " +
           measure + "]\n[NumVariables = " + n +
           "]\n[~NVornEvolvingLayer]\n[~Layer]\n\n[Layer = 3]\n[LayerType = Gain]\n[NumberOfNeurons = " + m +
           "]\n[All ActivationFunction=saturated-linear ]\n[All Gain=1.000000000000000 ]\n[~Layer]\n\n" + matrix(1, 2) +
           matrix(2, 3) + "[~NeuralNetwork]\n";
}

// A data file of rows typed as "inputs   outputs".
inline std::string DataText(long inputs, long outputs, const std::vector<std::string>& rows) {
    // Rows is the size of `rows`, and GeneratedOutputs and Error are 0; each row is copied as
    // given, so its count of values is not checked against `inputs` and `outputs`.
    std::string text = "[FormatVersion = 1.0]\n\n[DataSet]\n[Rows = " + std::to_string(rows.size()) +
                       "]\n[Inputs = " + std::to_string(inputs) + "]\n[ExpectedOutputs = " + std::to_string(outputs) +
                       "]\n[GeneratedOutputs = 0]\n[Error = 0]\n\n[Data]\n";
    for (const std::string& row : rows) text += row + "\n";
    return text + "[~Data]\n\n[~DataSet]\n";
}

}  // namespace TestSupport

#endif
