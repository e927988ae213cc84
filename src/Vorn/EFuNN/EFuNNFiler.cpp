/*
 * Reads, writes and checks EFuNN network files. TEFuNNFamily supplies the family's layer and
 * connection objects to the generic reader. It hooks the membership blocks into layer loading
 * (InputMF after a condition layer, OutputMF after a defuzzifying layer) and checks the finished
 * network's shape with ShapeFault. TEFuNNFiler holds the block reader and writers and gives the
 * family one shared instance. The singleton set is seeded with NaN in MakeConnections and checked
 * in CheckLoadedConnections once read, so those two must run in that order.
 */
#include "Vorn/EFuNN/EFuNNFiler.h"

#include <cassert>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "FileHandler/FileTools.h"
#include "FileHandler/NetworkLimits.h"
#include "FuNN/ConditionLayer.h"
#include "FuNN/FuNNOutputLayer.h"
#include "FuNN/FuzzyConnections.h"
#include "KQmessage/Exception.h"
#include "NeuralNets/BasicNetwork.h"
#include "Portable/Portable.h"
#include "Vorn/EFuNN/EFuNN.h"
#include "Vorn/EvolvingFamily.h"

namespace {

using Portable::EqualNoCase;

std::size_t At(long i) { return static_cast<std::size_t>(i); }

// Writes one bracketed entry per index 0..n-1, holding the index under `entry` and its count under
// "MF"; counts needs at least n elements. This is the layout GetFuNNMembershipInfo reads back.
void SaveMFBlock(std::ostream& out, const char* block, const char* entry, const std::vector<long>& counts, long n) {
    FileTools::PutStateBegin(out, block, true);
    for (long i = 0; i < n; ++i) {
        FileTools::PutStateOpenBracket(out, true);
        FileTools::PutStateTagVal(out, entry, i, false);
        FileTools::PutStateTagVal(out, "MF", counts[At(i)], false);
        FileTools::PutStateCloseBracket(out, true, true);
    }
    FileTools::PutStateEnd(out, block);
}

// What keeps `network` from being an EFuNN the family's code can run on; an
// empty text when nothing does.
std::string ShapeFault(TBasicNetwork& network) {
    // The checks run in an order that keeps each dereference valid. The layer count and presence
    // of all six layers come first, then the layer types. The Covers tests, which need the typed
    // condition and output layers, come last.
    if (network.GetNumLayers() != 6) return "an EFuNN has six layers";
    for (long i = 0; i < 6; ++i) {
        if (!network.GetLayer(i)) return "layer " + Portable::FormatLong(i) + " missing";
    }
    if (network.GetInputLayer() != 1) return "the input layer must be layer 1";
    if (network.GetOutputLayer() != 5) return "the output layer must be layer 5";
    TBasicLayer& input = *network.GetLayer(1);
    if (!EqualNoCase(input.GetLayerNType(), "Input") && !EqualNoCase(input.GetLayerNType(), "Simple"))
        return "layer 1 must be of type Input or Simple";
    auto* condition = dynamic_cast<TConditionLayer*>(network.GetLayer(2));
    if (!condition) return "layer 2 must be of type FuzzyCondition";
    if (!dynamic_cast<TEFuNNRule*>(network.GetLayer(3))) return "layer 3 must be of type EFuNNRule";
    TBasicLayer& action = *network.GetLayer(4);
    if (!EqualNoCase(action.GetLayerNType(), "Simple")) return "layer 4 must be of type Simple";
    auto* output = dynamic_cast<TFuNNOutputLayer*>(network.GetLayer(5));
    if (!output) return "layer 5 must be of type Defuzzify";
    if (!condition->Covers(input.GetNumNeurons()))
        return "the input MF counts do not fit the input and condition layers";
    if (!output->Covers(action.GetNumNeurons())) return "the output MF counts do not fit the action and output layers";
    if (!dynamic_cast<TToConditionConnections*>(network.NConnections(1, 2)))
        return "connections 1 to 2 must be of type ToConditionConnections";
    if (!TNetworkFamily::HasWeightMatrix(network, 2, 3)) return "connections 2 to 3 must be a weight matrix";
    if (!TNetworkFamily::HasWeightMatrix(network, 3, 4)) return "connections 3 to 4 must be a weight matrix";
    if (!dynamic_cast<TToOutputConnections*>(network.NConnections(4, 5)))
        return "connections 4 to 5 must be of type ToOutputConnections";
    return std::string();
}

}  // namespace

// --------------------------------------------------------------- TEFuNNFiler

void TEFuNNFiler::SaveConditionMFInfo(std::ostream& out, TConditionLayer& layer) {
    // The number of inputs, not of neurons, bounds the entries, so each input's MF count is
    // written once.
    SaveMFBlock(out, "InputMF", "Input", layer.GetMFPerInput(), layer.GetNumInputs());
}

void TEFuNNFiler::SaveFuNNOutputLayerMFInfo(std::ostream& out, TFuNNOutputLayer& layer) {
    SaveMFBlock(out, "OutputMF", "Output", layer.GetMFPerOutput(), layer.GetNumNeurons());
}

// Reads one membership block into the given layer and sizes it through init. Each entry is an open
// tagged index statement followed by a bare MF statement. The index is range-checked before the MF
// statement is read; repeats, counts below 2 and totals beyond `most` are refused after it.
void TEFuNNFiler::GetFuNNMembershipInfo(TSectionReader& reader, TBasicLayer* layer, std::string_view tag) {
    auto* condition = dynamic_cast<TConditionLayer*>(layer);
    auto* output = dynamic_cast<TFuNNOutputLayer*>(layer);
    assert((condition && EqualNoCase(tag, "InputMF")) || (output && EqualNoCase(tag, "OutputMF")));
    const char* entry = condition ? "Input" : "Output";
    const std::string block(tag);
    const long n = layer->GetNumNeurons();
    // A condition layer's counts fill exactly its neurons; an output layer's
    // are bounded like every count of the file, so no sum overflows and
    // init allocates nothing the reader would not.
    const long most = condition ? n : NetworkLimits::kMaxNeurons;

    std::vector<long> counts(At(n), 0);
    std::vector<bool> seen(At(n), false);
    long highest = -1;
    long total = 0;
    TStatement s = reader.Next(block);
    while (s.type == StateTagVal && s.open) {
        if (!EqualNoCase(*s.tag, entry)) reader.Error("invalid tag in membership1");
        const long i = reader.Long(s, entry);
        if (i < 0 || i >= n) NetworkFiler::Refuse("Index out of range in membership array");
        TStatement mf = reader.Bare(block);
        if (mf.type != StateTagVal || mf.open || !EqualNoCase(*mf.tag, "MF"))
            reader.Error("invalid tag in membership2");
        const long m = reader.Long(mf, "MF");
        if (seen[At(i)]) NetworkFiler::Refuse("Repeated index in membership array");
        if (m < 2) NetworkFiler::Refuse(condition ? "Must be >= 2 MF per input" : "Must be >= 2 MF per output");
        // Written as a subtraction so the test cannot overflow. With most = 5 and total = 2, an MF
        // of 4 is refused because 4 > 3.
        if (m > most - total)
            NetworkFiler::Refuse(condition ? "More input MFs than condition neurons" : "Too many output MFs");
        seen[At(i)] = true;
        counts[At(i)] = m;
        total += m;
        if (i > highest) highest = i;
        s = reader.Next(block);
    }
    reader.End(s);

    // Inputs are as many as the highest index names; outputs the layer's.
    const long entries = condition ? highest + 1 : n;
    // Example: a condition layer of 5 neurons with Input 0 MF 2 and Input 1 MF 3 has highest 1, so
    // entries is 2 and total 5. Both indices were seen, and init gets 2 inputs with counts {2, 3}.
    for (long i = 0; i < entries; ++i) {
        if (!seen[At(i)]) NetworkFiler::Refuse("Index missing in membership array");
    }
    if (condition) {
        if (total != n) NetworkFiler::Refuse("Input MF counts do not sum to the number of condition neurons");
        condition->init(entries, counts.data());
    } else {
        // The counts must sum to the action neurons below; when those are
        // already read, a larger sum is refused before init makes room for it.
        const long below = output->GetLayerNum() - 1;
        const TBasicLayer* actions = below >= 0 ? output->GetNetwork()->GetLayer(below) : nullptr;
        // A sum at or below the action count passes here. When the action layer is not yet read,
        // nothing is tested; MakeConnections tests Covers against the action layer when the set
        // from 4 to 5 is made.
        if (actions && total > actions->GetNumNeurons())
            NetworkFiler::Refuse("Output MF counts do not sum to the number of action neurons");
        output->init(total, counts.data());
    }
}

TEFuNN& TEFuNNFiler::CheckEFuNN(TBasicNetwork& network, const char* location) {
    return EvolvingFamily::Checked<TEFuNN>(Family(), network, location);
}

const TNetworkFamily& TEFuNNFiler::Family() { return EvolvingFamily::Instance<TEFuNNFamily>(); }

// -------------------------------------------------------------- TEFuNNFamily

std::unique_ptr<TBasicNetwork> TEFuNNFamily::MakeNetwork() const { return std::make_unique<TEFuNN>(); }

std::unique_ptr<TBasicLayer> TEFuNNFamily::MakeLayer(std::string_view type, TBasicNetwork& network, long layer,
                                                     long neurons) const {
    // Type names outside this family give null.
    if (EqualNoCase(type, "FuzzyCondition")) return std::make_unique<TConditionLayer>(&network, layer, neurons);
    if (EqualNoCase(type, "EFuNNRule")) return EvolvingFamily::MakeEvolvingLayer<TEFuNNRule>(network, layer, neurons);
    if (EqualNoCase(type, "Defuzzify")) return std::make_unique<TFuNNOutputLayer>(&network, layer, neurons);
    return nullptr;
}

std::unique_ptr<TBasicConnections> TEFuNNFamily::MakeConnections(std::string_view type, TBasicNetwork& network,
                                                                 long from, long to) const {
    // The layer `from` is dereferenced at once, so it must already exist. The Covers tests compare
    // the target's MF counts with its neuron count.
    const long fromSize = network.GetLayer(from)->GetNumNeurons();
    if (EqualNoCase(type, "ToConditionConnections")) {
        auto* condition = dynamic_cast<TConditionLayer*>(network.GetLayer(to));
        if (!condition) NetworkFiler::Refuse("ToConditionConnections into a layer that is not a condition layer");
        if (!condition->Covers(fromSize))
            NetworkFiler::Refuse("Input MF counts do not match the layer below the condition layer");
        return std::make_unique<TToConditionConnections>(&network, from, to);
    }
    if (EqualNoCase(type, "ToOutputConnections")) {
        auto* output = dynamic_cast<TFuNNOutputLayer*>(network.GetLayer(to));
        if (!output) NetworkFiler::Refuse("ToOutputConnections into a layer that is not a defuzzifying layer");
        if (!output->Covers(fromSize))
            NetworkFiler::Refuse("Output MF counts do not sum to the number of action neurons");
        auto set = std::make_unique<TToOutputConnections>(&network, from, to);
        // Not a number until the file gives the singleton: the number scanner
        // never reads one, so what is still not a number once the set is read
        // was left out.
        const std::vector<long>& outputOf = output->GetOutputOfNode();
        // Marks one weight per action neuron a, at the output its MF belongs to.
        for (long a = 0; a < fromSize; ++a) {
            *set->NWeight(a, outputOf[At(a)]) = std::numeric_limits<double>::quiet_NaN();
        }
        return set;
    }
    return nullptr;
}

void TEFuNNFamily::CheckLoadedConnections(TBasicConnections& set) const {
    const auto* singletons = dynamic_cast<const TToOutputConnections*>(&set);
    if (!singletons) return;
    // Only singleton sets are checked; any other set passes. The first singleton still NaN is
    // refused with its action neuron's index.
    for (long a = 0; a < singletons->GetNumSingletons(); ++a) {
        if (std::isnan(singletons->Singletons()[a]))
            NetworkFiler::Refuse("Singleton missing for action neuron " + Portable::FormatLong(a));
    }
}

void TEFuNNFamily::AddActivationFunctions(TBasicNetwork& network) const { AddFuzzyActFns(network); }

void TEFuNNFamily::CheckNetwork(TBasicNetwork& network, const char* location) const {
    // Unlike CheckLoaded, this also demands the TEFuNN class itself and throws TException at the
    // caller's location. CheckLoaded refuses through NetworkFiler instead.
    const std::string fault = dynamic_cast<TEFuNN*>(&network) ? ShapeFault(network) : "network type is not EFuNN";
    if (!fault.empty()) throw TException("Not an EFuNN network: " + fault, "Invalid Network Type", location);
}

void TEFuNNFamily::CheckLoaded(TBasicNetwork& network) const {
    const std::string fault = ShapeFault(network);
    if (!fault.empty()) NetworkFiler::Refuse("Not an EFuNN network: " + fault);
}

TStatement TEFuNNFamily::LoadLayerSections(TSectionReader& reader, TBasicNetwork&, TBasicLayer& layer,
                                           TStatement next) const {
    // A condition or defuzzifying layer must be followed directly by its membership block. The
    // block is consumed, and the next statement of the Layer section is returned; other layers
    // hand back `next` unread.
    if (dynamic_cast<TConditionLayer*>(&layer)) {
        if (!TSectionReader::Begins(next, "InputMF"))
            NetworkFiler::Refuse("membership array missing in condition layer");
    } else if (dynamic_cast<TFuNNOutputLayer*>(&layer)) {
        if (!TSectionReader::Begins(next, "OutputMF")) NetworkFiler::Refuse("membership array missing in output layer");
    } else {
        return next;
    }
    // Passes the block's own tag, which matches the layer type as GetFuNNMembershipInfo asserts.
    TEFuNNFiler::GetFuNNMembershipInfo(reader, &layer, *next.tag);
    return reader.Next("Layer");
}

// Writes the block that LoadLayerSections requires for the same layer; other layers add nothing.
void TEFuNNFamily::SaveLayerSections(std::ostream& out, TBasicLayer& layer) const {
    if (auto* condition = dynamic_cast<TConditionLayer*>(&layer)) {
        TEFuNNFiler::SaveConditionMFInfo(out, *condition);
    } else if (auto* output = dynamic_cast<TFuNNOutputLayer*>(&layer)) {
        TEFuNNFiler::SaveFuNNOutputLayerMFInfo(out, *output);
    }
}
