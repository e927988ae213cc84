// Weight visitors: a connection set walks its weights and calls Step() once
// per visited weight, with the visitor pointing at the current from node,
// to node, weight and trainable bit.
#ifndef NEURALNETS_ITERATEOBJ_H
#define NEURALNETS_ITERATEOBJ_H

class TBasicNetwork;
class TBasicLayer;
class TBasicConnections;

class TIterateObj {
public:
    TIterateObj() = default;
    virtual ~TIterateObj() = default;

    virtual void Step() {}

    // Records both layers, their numbers and activation arrays, and takes the
    // network's set from `from` to `to` (the network of the from layer).
    void SetLayers(TBasicLayer& from, TBasicLayer& to);
    void SetLayers(TBasicNetwork* network, long from, long to);

    long FromNode() const { return fromNode; }
    long ToNode() const { return toNode; }
    double* Weight() const { return weight; }
    bool IsTrainable() const { return trainable; }
    TBasicConnections* GetConnection() const { return connection; }
    // The from layer's activation at the current from node.
    double* FromActivation() const { return fromActivations + fromNode; }

    // Position updates, written by the sets while walking.
    void PrivSetFromNode(long n) { fromNode = n; }
    void PrivSetToNode(long n) { toNode = n; }
    void PrivSetWeight(double* w) { weight = w; }
    void PrivSetTrainable(bool t) { trainable = t; }
    void PrivSetConnection(TBasicConnections* c) { connection = c; }

protected:
    long fromLayer = -1;
    long toLayer = -1;
    long fromNode = -1;
    long toNode = -1;
    TBasicConnections* connection = nullptr;
    double* weight = nullptr;
    bool trainable = false;
    TBasicLayer* fromLayerObject = nullptr;
    TBasicLayer* toLayerObject = nullptr;
    double* fromActivations = nullptr;
    double* toActivations = nullptr;
};

// What the visitors of several networks walked in step share: the position,
// and for each network its set, current weight, two layers and their
// activation arrays.
template <int N>
class TIterateInStep {
public:
    virtual ~TIterateInStep() = default;

    virtual void Step() {}

    long FromNode() const { return fromNode; }
    long ToNode() const { return toNode; }
    bool IsTrainable() const { return trainable; }

    void PrivSetFromNode(long n) { fromNode = n; }
    void PrivSetToNode(long n) { toNode = n; }
    void PrivSetTrainable(bool t) { trainable = t; }

protected:
    // Takes the layers from and to of every network and the set between them.
    void SetNetworks(TBasicNetwork* const (&networks)[N], long from, long to);

    long fromLayer = -1;
    long toLayer = -1;
    long fromNode = -1;
    long toNode = -1;
    TBasicConnections* connection[N] = {};
    double* weight[N] = {};
    bool trainable = false;
    TBasicLayer* fromLayerObject[N] = {};
    TBasicLayer* toLayerObject[N] = {};
    double* fromActivations[N] = {};
    double* toActivations[N] = {};
};

// Walks the same set of two networks of the same shape in step.
class TIterateObj2 : public TIterateInStep<2> {
public:
    TIterateObj2() = default;
    TIterateObj2(TBasicNetwork* first, TBasicNetwork* second, long from, long to, long fromNode, long toNode);

    // Both sets must be of the same type.
    void SetLayers(TBasicNetwork* first, TBasicNetwork* second, long from, long to);

    double* Weight1() const { return weight[0]; }
    double* Weight2() const { return weight[1]; }
    TBasicConnections* GetConnection1() const { return connection[0]; }
    TBasicConnections* GetConnection2() const { return connection[1]; }

    void PrivSetWeight1(double* w) { weight[0] = w; }
    void PrivSetWeight2(double* w) { weight[1] = w; }
};

// Walks the same set of three networks of the same shape in step.
class TIterateObj3 : public TIterateInStep<3> {
public:
    TIterateObj3() = default;
    TIterateObj3(TBasicNetwork* first, TBasicNetwork* second, TBasicNetwork* third, long from, long to, long fromNode,
                 long toNode);

    // The three sets must be of the same type.
    void SetLayers(TBasicNetwork* first, TBasicNetwork* second, TBasicNetwork* third, long from, long to);

    double* Weight1() const { return weight[0]; }
    double* Weight2() const { return weight[1]; }
    double* Weight3() const { return weight[2]; }
    TBasicConnections* GetConnection1() const { return connection[0]; }
    TBasicConnections* GetConnection2() const { return connection[1]; }
    TBasicConnections* GetConnection3() const { return connection[2]; }

    void PrivSetWeight1(double* w) { weight[0] = w; }
    void PrivSetWeight2(double* w) { weight[1] = w; }
    void PrivSetWeight3(double* w) { weight[2] = w; }
};

// ----------------------------------------------------------------- visitors

// sum += from activation x weight.
class TIterateObjAggregate : public TIterateObj {
public:
    void Step() override { sum += *FromActivation() * *weight; }
    double GetSum() const { return sum; }
    void Reset() { sum = 0.0; }

private:
    double sum = 0.0;
};

// Counts the visited weights.
class TIterateObjGetNumWeights : public TIterateObj {
public:
    void Step() override { ++count; }
    long GetCount() const { return count; }

private:
    long count = 0;
};

// Copies the visited weights out, in walking order.
class TIterateObjGetWeights : public TIterateObj {
public:
    explicit TIterateObjGetWeights(double* out) : cursor(out) {}
    void Step() override {
        *cursor++ = *weight;
        ++count;
    }
    long GetCount() const { return count; }

private:
    long count = 0;
    double* cursor;
};

// Copies values in to the visited weights, in walking order.
class TIterateObjSetWeights : public TIterateObj {
public:
    explicit TIterateObjSetWeights(const double* in) : cursor(in) {}
    void Step() override {
        *weight = *cursor++;
        ++count;
    }
    long GetCount() const { return count; }

private:
    long count = 0;
    const double* cursor;
};

// Random values in [min, max); with min == max the weight becomes min and
// nothing is drawn.
class TIterateObjRandomize : public TIterateObj {
public:
    TIterateObjRandomize(double min, double max) : min(min), max(max) {}
    void Step() override;

private:
    double min;
    double max;
};

// Collects the flag byte of every visited weight into the given array.
class TIterateObjGetFlags : public TIterateObj {
public:
    explicit TIterateObjGetFlags(char* flags) : flags(flags) {}
    void Step() override;
    char* GetFlags() const { return flags; }
    long GetLength() const { return length; }

private:
    long length = 0;
    char* flags;
};

// Gives every visited weight the next flag byte of the given array.
class TIterateObjSetFlags : public TIterateObj {
public:
    explicit TIterateObjSetFlags(const char* flags) : flags(flags) {}
    void Step() override;

private:
    long position = 0;
    const char* flags;
};

// Freezes every visited weight.
class TIterateObjAllUntrainable : public TIterateObj {
public:
    void Step() override;
};

// Counts the visited weights (the outgoing weights of a node to be pruned).
class TIterateObjPruneNode : public TIterateObj {
public:
    void Step() override { ++count; }
    long GetCount() const { return count; }
    void Reset() { count = 0; }

private:
    long count = 0;
};

#endif
