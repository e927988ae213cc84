// The two connection sets of the fuzzy networks that are not weight
// matrices: input-to-condition (the MF centres, kept in the condition
// neurons) and action-to-output (the output MF singletons, kept here). Each
// has exactly one weight per condition neuron or per action neuron, and
// shows it through the common connection-set interface.
//
// Per-weight operations refuse, with "Bad Parameter", a pair that is not a
// weight of the set, so that no caller writes into another MF's centre or
// past the arrays. Prune and Attach accept any pair and do nothing: every
// weight always exists.
#ifndef FUNN_FUZZYCONNECTIONS_H
#define FUNN_FUZZYCONNECTIONS_H

#include <memory>
#include <vector>

#include "NeuralNets/Connections.h"

class TConditionLayer;
class TFuNNOutputLayer;

class TToConditionConnections : public TBasicConnections {
public:
    // The to layer must be a condition layer with a complete MF structure
    // over as many inputs as the from layer has neurons ("Invalid Network
    // Type" otherwise). Every weight existing and trainable.
    TToConditionConnections(TBasicNetwork* network, long from, long to);
    ~TToConditionConnections() override;

    // The centre of condition neuron `to`.
    double* NWeight(long from, long to) override;
    // to is a condition neuron and input `from` its input.
    bool IsValid(long from, long to) const override;
    void Prune(long from, long to) override;   // nothing
    void Attach(long from, long to) override;  // nothing
    void MakeTrainable(long from, long to) override;    // flag 3
    void MakeUnTrainable(long from, long to) override;  // flag 1
    // The weight into condition neuron `to`, when its exists bit is set.
    void IterateWeightsToNode(TIterateObj& visitor, long to, Trainability sel) override;
    // The block of input `from`, every weight whose exists bit is set.
    void IterateWeightsFromNode(TIterateObj& visitor, long from, Trainability sel) override;
    // Condition neuron order.
    void IterateWeightsAll(TIterateObj& visitor, Trainability sel) override;
    void IterateWeightsAll(TIterateObj2& visitor, TBasicNetwork* second, Trainability sel) override;
    void IterateWeightsAll(TIterateObj3& visitor, TBasicNetwork* second, TBasicNetwork* third,
                           Trainability sel) override;
    const char* GetConnectionsNType() const override;  // "ToConditionConnections"
    char ReturnFlags(long from, long to) const override;
    void SetFlags(long from, long to, char value) override;
    // A set over `network`'s condition layer; flags not copied (all 3).
    std::unique_ptr<TBasicConnections> DeepClone(TBasicNetwork* network) const override;
    void RemoveNodeFrom(long position) override;  // not supported
    void RemoveNodeTo(long position) override;    // not supported

    TConditionLayer& GetConditionLayer() const { return *layer; }

private:
    // Raises "Bad Parameter" at `location` unless (from, to) is a weight.
    void Require(long from, long to, const char* location) const;
    template <class Visitor, class Place>
    void Visit(Visitor& visitor, long begin, long end, char mask, Place place);

    TConditionLayer* layer;  // not owned
    std::vector<char> flags;  // one per condition neuron
};

class TToOutputConnections : public TBasicConnections {
public:
    // The to layer must be a defuzzifying layer with a complete MF structure
    // over as many action neurons as the from layer has ("Invalid Network
    // Type" otherwise). Singletons 0.0 until Init or a file sets them; every
    // weight existing and trainable.
    TToOutputConnections(TBasicNetwork* network, long from, long to);
    ~TToOutputConnections() override;

    // The singleton of action neuron `from`.
    double* NWeight(long from, long to) override;
    // from is an action neuron and `to` its output.
    bool IsValid(long from, long to) const override;
    void Prune(long from, long to) override;
    void Attach(long from, long to) override;
    void MakeTrainable(long from, long to) override;
    void MakeUnTrainable(long from, long to) override;
    // The action neurons of output `to`.
    void IterateWeightsToNode(TIterateObj& visitor, long to, Trainability sel) override;
    // The one weight of action neuron `from`.
    void IterateWeightsFromNode(TIterateObj& visitor, long from, Trainability sel) override;
    // Action neuron order.
    void IterateWeightsAll(TIterateObj& visitor, Trainability sel) override;
    void IterateWeightsAll(TIterateObj2& visitor, TBasicNetwork* second, Trainability sel) override;
    void IterateWeightsAll(TIterateObj3& visitor, TBasicNetwork* second, TBasicNetwork* third,
                           Trainability sel) override;
    const char* GetConnectionsNType() const override;  // "ToOutputConnections"
    char ReturnFlags(long from, long to) const override;
    void SetFlags(long from, long to, char value) override;
    // Singletons copied, flags not (all 3).
    std::unique_ptr<TBasicConnections> DeepClone(TBasicNetwork* network) const override;
    void RemoveNodeFrom(long position) override;
    void RemoveNodeTo(long position) override;

    // Evenly spaced singletons over [0, 1] for each output's MFs.
    void Init();
    const double* Singletons() const { return weights.data(); }
    long GetNumSingletons() const { return static_cast<long>(weights.size()); }
    TFuNNOutputLayer& GetOutputLayer() const { return *layer; }

private:
    void Require(long from, long to, const char* location) const;
    template <class Visitor, class Place>
    void Visit(Visitor& visitor, long begin, long end, char mask, Place place);

    TFuNNOutputLayer* layer;  // not owned
    std::vector<double> weights;  // one per action neuron
    std::vector<char> flags;
};

#endif
