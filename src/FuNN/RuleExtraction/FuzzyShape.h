// The fuzzy shape of a network, as TFuNNRule's operations read it (see
// FuNNRule.h): shared by the name and MF set operations and the REFuNN
// family, not part of the library's interface.
#ifndef FUNN_RULEEXTRACTION_FUZZYSHAPE_H
#define FUNN_RULEEXTRACTION_FUZZYSHAPE_H

#include <string>
#include <vector>

class TBasicLayer;
class TBasicNetwork;

namespace FuNNRuleDetail {

// Which layers hold what, and the MF counts of fuzzy variables (empty for
// plain ones). A side is fuzzy by its layer, not by its count: a fuzzy side
// may have no variables at all.
struct FuzzyShape {
    bool fuzzyInputs = false;   // layer 2 is a condition layer
    bool fuzzyOutputs = false;  // the last layer is a defuzzifying layer
    long inputs = 0;
    std::vector<long> inputMF;
    long conditions = 0;
    long actionLayer = 0;  // the layer holding the actions, or the plain outputs
    long outputLayer = 0;  // the layer holding the outputs
    long outputs = 0;
    std::vector<long> outputMF;
    long actions = 0;
};

// The shape, or "Invalid Network Type" at `location` for a network whose
// fuzzy layers do not fit it.
FuzzyShape FindShape(const TBasicNetwork& network, const char* location);

// "Invalid Network Type" at `location`.
[[noreturn]] void Refuse(const std::string& message, const char* location);

// Layer `i`, or "The network has no layer i" at `location`.
const TBasicLayer& RequireLayer(const TBasicNetwork& network, long i, const char* location);

// Whether the network has a layer `i` whose type keyword is `type` (any case).
bool LayerIs(const TBasicNetwork& network, long i, const char* type);

}  // namespace FuNNRuleDetail

#endif
