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

// One weight per neuron of one of the two layers (its "slot"): the flags and
// the operations that only need the slot live here; each set says which pair
// a slot joins and where its weight is kept.
class TOneWeightConnections : public TBasicConnections {
public:
    double* NWeight(long from, long to) override;
    void Prune(long from, long to) override;            // nothing
    void Attach(long from, long to) override;           // nothing
    void MakeTrainable(long from, long to) override;    // flag 3
    void MakeUnTrainable(long from, long to) override;  // flag 1
    // Slot order.
    void IterateWeightsAll(TIterateObj& visitor, Trainability sel) override;
    void IterateWeightsAll(TIterateObj2& visitor, TBasicNetwork* second, Trainability sel) override;
    void IterateWeightsAll(TIterateObj3& visitor, TBasicNetwork* second, TBasicNetwork* third,
                           Trainability sel) override;
    char ReturnFlags(long from, long to) const override;
    void SetFlags(long from, long to, char value) override;

protected:
    // `className` and `setName` name the set in messages ("Class::Operation",
    // "No weight ... in the <setName> connection set").
    TOneWeightConnections(TBasicNetwork* network, long from, long to, const char* className, const char* setName);
    ~TOneWeightConnections() override;

    // The to layer, when it is a `Layer` whose MF structure covers the from
    // layer's neurons; otherwise raises "Invalid Network Type" at
    // Class::Class, `notLayer` when either layer is missing or the to layer
    // is of another kind, else `mismatch`.
    template <class Layer>
    Layer* ShapedLayer(const char* notLayer, const char* mismatch) const;

    // Raises "Bad Parameter" at Class::operation unless (from, to) is a
    // weight; returns its slot.
    long Require(long from, long to, const char* operation) const;
    // Visits the weights of slots [begin, end) whose flags hold `mask`; the
    // caller has set the visitor's layers, connection and fixed end.
    void VisitSlots(TIterateObj& visitor, long begin, long end, char mask);
    // Raises "Bad Parameter" at Class::operation unless 0 <= node < count.
    void CheckNode(long node, long count, const char* operation) const;
    // Visits the existing weights of slots [begin, end), all of them into
    // node `node` of the to layer or out of node `node` of the from layer.
    void VisitNode(TIterateObj& visitor, NodeSide side, long node, long begin, long end);

    std::vector<char> flags;  // one per slot

private:
    // The slot of a valid pair.
    virtual long SlotOf(long from, long to) const = 0;
    virtual long FromOf(long slot) const = 0;
    virtual long ToOf(long slot) const = 0;
    virtual double* WeightOf(long slot) = 0;
    template <class Visitor, class Place>
    void Visit(Visitor& visitor, long begin, long end, char mask, Place place);

    const char* className;
    const char* setName;
};

class TToConditionConnections : public TOneWeightConnections {
public:
    // The to layer must be a condition layer with a complete MF structure
    // over as many inputs as the from layer has neurons ("Invalid Network
    // Type" otherwise). Every weight existing and trainable.
    TToConditionConnections(TBasicNetwork* network, long from, long to);
    ~TToConditionConnections() override;

    // NWeight: the centre of condition neuron `to`.
    // to is a condition neuron and input `from` its input.
    bool IsValid(long from, long to) const override;
    // The weight into condition neuron `to`, when its exists bit is set.
    void IterateWeightsToNode(TIterateObj& visitor, long to, Trainability sel) override;
    // The block of input `from`, every weight whose exists bit is set.
    void IterateWeightsFromNode(TIterateObj& visitor, long from, Trainability sel) override;
    // IterateWeightsAll: condition neuron order.
    const char* GetConnectionsNType() const override;  // "ToConditionConnections"
    // A set over `network`'s condition layer; flags not copied (all 3).
    std::unique_ptr<TBasicConnections> DeepClone(TBasicNetwork* network) const override;
    void RemoveNodeFrom(long position) override;  // not supported
    void RemoveNodeTo(long position) override;    // not supported

    TConditionLayer& GetConditionLayer() const { return *layer; }

private:
    long SlotOf(long from, long to) const override;
    long FromOf(long slot) const override;
    long ToOf(long slot) const override;
    double* WeightOf(long slot) override;

    TConditionLayer* layer;  // not owned
};

class TToOutputConnections : public TOneWeightConnections {
public:
    // The to layer must be a defuzzifying layer with a complete MF structure
    // over as many action neurons as the from layer has ("Invalid Network
    // Type" otherwise). Singletons 0.0 until Init or a file sets them; every
    // weight existing and trainable.
    TToOutputConnections(TBasicNetwork* network, long from, long to);
    ~TToOutputConnections() override;

    // NWeight: the singleton of action neuron `from`.
    // from is an action neuron and `to` its output.
    bool IsValid(long from, long to) const override;
    // The action neurons of output `to`.
    void IterateWeightsToNode(TIterateObj& visitor, long to, Trainability sel) override;
    // The one weight of action neuron `from`.
    void IterateWeightsFromNode(TIterateObj& visitor, long from, Trainability sel) override;
    // IterateWeightsAll: action neuron order.
    const char* GetConnectionsNType() const override;  // "ToOutputConnections"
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
    long SlotOf(long from, long to) const override;
    long FromOf(long slot) const override;
    long ToOf(long slot) const override;
    double* WeightOf(long slot) override;

    TFuNNOutputLayer* layer;      // not owned
    std::vector<double> weights;  // one per action neuron
};

#endif
