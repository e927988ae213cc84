/*
 * Writes and reads the two sections an NVorn keeps inside its layer blocks, and supplies the
 * family object that the generic network filer consults for NVorn files. On save,
 * SaveLayerSections picks a section by the layer's dynamic type, and layers of other types write
 * nothing. On load, LoadLayerSections hands a section to the matching loader once the caller has
 * read its begin statement, then reads the statement that follows. Layers may arrive in any order,
 * so the similarity measure's NumVariables is checked against the layer below only after the whole
 * network is read (CheckLoaded), and the same check stops a write (CheckSavable).
 */
#include "Vorn/NVorn/NVornFiler.h"

#include <cassert>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "FileHandler/FileTools.h"
#include "KQmessage/Exception.h"
#include "NeuralNets/BasicNetwork.h"
#include "Portable/Portable.h"
#include "Vorn/EvolvingFamily.h"
#include "Vorn/NVorn/NVorn.h"

namespace {

using Portable::EqualNoCase;

// Used for both categories and counts. For categories it is only the least number of decimals,
// since AppendFixedExact gives a category the extra digits it needs to read back equal.
constexpr int kCategoryDecimals = 7;

// Why the network's similarity measure cannot serve it, or nothing: a
// similarity counts its matches over NumVariables inputs, so over any other
// number of inputs its distances leave [0, 1]. The inverse occurrence
// frequency takes its count from layer 1 itself.
std::string VariablesFault(const TBasicNetwork& network) {
    // Starts at 1 because each evolving layer is compared with layer j - 1. Layers whose measure
    // is not a similarity, or that have no layer below, are skipped. For example, NumVariables 16
    // over a layer 1 of 12 neurons gives "NumVariables 16 of layer 2 does not match the 12 neurons
    // of layer 1".
    for (long j = 1; j < network.GetNumLayers(); ++j) {
        const auto* rule = dynamic_cast<const TNVornEvolvingLayer*>(network.GetLayer(j));
        const auto* similarity = rule ? dynamic_cast<const TSimilarityDistance*>(rule->GetDistanceObject()) : nullptr;
        const TBasicLayer* below = network.GetLayer(j - 1);
        if (!similarity || !below || similarity->GetNumVariables() == below->GetNumNeurons()) continue;
        return "NumVariables " + Portable::FormatLong(similarity->GetNumVariables()) + " of layer " +
               Portable::FormatLong(j) + " does not match the " + Portable::FormatLong(below->GetNumNeurons()) +
               " neurons of layer " + Portable::FormatLong(j - 1);
    }
    // The empty string means no fault, and both callers test it with empty().
    return std::string();
}

}  // namespace

// --------------------------------------------------------------- TNVornFiler

void TNVornFiler::SaveNVornInputLayer(std::ostream& out, TNVornInputLayer& layer) {
    // Every neuron gets a block, even one with no categories. Such a block holds
    // NumberOfCategories 0 and no SignalCounts section, and the loader mirrors this by reading
    // SignalCounts only for a positive count.
    FileTools::PutStateBegin(out, "NVornInputLayer", true);
    for (long i = 0; i < layer.GetNumNeurons(); ++i) {
        const TNVornInputNeuron& neuron = layer.GetInputNeuron(i);
        const auto& table = neuron.GetSignalCounts();
        FileTools::PutStateBegin(out, "NVornInputNeuron", true);
        FileTools::PutStateTagVal(out, "Index", i, true);
        FileTools::PutStateTagVal(out, "NumberOfCategories", static_cast<long>(table.size()), true);
        if (!table.empty()) {
            FileTools::PutStateBegin(out, "SignalCounts", true);
            std::string category;
            for (const auto& entry : table) {
                // Inputs find their category by equality: each must read
                // back as itself, or two would merge into one entry.
                category.clear();
                // The buffer is cleared and reused for each entry, because AppendFixedExact
                // appends.
                Portable::AppendFixedExact(category, entry.first, kCategoryDecimals);
                FileTools::PutStateOpenBracket(out, true);
                FileTools::PutStateTagVal(out, "Category", std::string_view(category), false);
                // Counts take the plain fixed format rather than AppendFixedExact, since only
                // categories are matched by equality.
                FileTools::PutStateTagVal(out, "Count", entry.second, kCategoryDecimals, false);
                FileTools::PutStateCloseBracket(out, true, true);
            }
            FileTools::PutStateEnd(out, "SignalCounts");
        }
        FileTools::PutStateEnd(out, "NVornInputNeuron");
    }
    FileTools::PutStateEnd(out, "NVornInputLayer");
}

void TNVornFiler::SaveNVornEvolvingLayer(std::ostream& out, TNVornEvolvingLayer& layer) {
    const TNVornDistance* distance = layer.GetDistanceObject();
    if (!distance) return;  // read without one, written without one
    FileTools::PutStateBegin(out, "NVornEvolvingLayer", true);
    // The name written is the measure's own GetNType, which is exactly what LoadNVornEvolvingLayer
    // compares against ("SimilarityCoefficient" or "InverseOccurrenceFrequency").
    FileTools::PutStateTagVal(out, "DistanceMeasure", distance->GetNType(), true);
    // For the inverse occurrence frequency this is layer 1's neuron count. The loader reads it
    // back but does not use it.
    FileTools::PutStateTagVal(out, "NumVariables", distance->GetNumVariables(), true);
    FileTools::PutStateEnd(out, "NVornEvolvingLayer");
}

void TNVornFiler::LoadNVornInputLayer(TSectionReader& reader, TNVornInputLayer* layer, std::string_view tag) {
    assert(layer && EqualNoCase(tag, "NVornInputLayer"));
    (void)tag;
    // The loop runs once per neuron of the layer as it is already sized, not over a count taken
    // from the file. Each block's Index chooses the neuron, so blocks may come in any order, and
    // an index outside the layer raises through GetInputNeuron.
    const long count = layer->GetNumNeurons();
    for (long k = 0; k < count; ++k) {
        reader.Begin("NVornInputLayer", "NVornInputNeuron");
        const long index = reader.Long("NVornInputNeuron", "Index");
        TNVornInputNeuron& neuron = layer->GetInputNeuron(index);
        const long categories = reader.Long("NVornInputNeuron", "NumberOfCategories");
        if (categories > 0) {
            reader.Begin("NVornInputNeuron", "SignalCounts");
            // Gathered first and set at once, so entries in any order cost
            // no more than sorting them.
            std::vector<std::pair<double, double>> entries;
            for (long c = 0; c < categories; ++c) {
                // [Category=x Count=n ]: the count is the bracket's second item.
                double category = reader.Double("SignalCounts", "Category");
                double n = reader.Double(reader.Bare("SignalCounts"), "Count");
                entries.emplace_back(category, n);
            }
            // A category listed twice in the file keeps its later count.
            neuron.SetCategoryCounts(std::move(entries));
            reader.End("SignalCounts");
        }
        // The statement that closes the neuron's block; not checked.
        reader.Next("NVornInputNeuron");
    }
    // Reads and checks the statement that closes the layer's section; the caller's
    // LoadLayerSections then reads the statement after it.
    reader.End("NVornInputLayer");
}

void TNVornFiler::LoadNVornEvolvingLayer(TSectionReader& reader, TNVornEvolvingLayer* layer, std::string_view tag) {
    assert(layer && EqualNoCase(tag, "NVornEvolvingLayer"));
    (void)tag;
    const char* const location = "TNVornFiler::LoadNVornEvolvingLayer";
    std::string measure = reader.Text("NVornEvolvingLayer", "DistanceMeasure");
    // Read for every measure, so the statement must be present even when the measure then ignores
    // it.
    long variables = reader.Long("NVornEvolvingLayer", "NumVariables");

    std::unique_ptr<TNVornDistance> distance;
    if (EqualNoCase(measure, "SimilarityCoefficient")) {
        // The constructor refuses a value below 1. A value that differs from the layer below is
        // left to CheckLoaded, which runs once every layer is known.
        distance = std::make_unique<TSimilarityDistance>(variables);
    } else if (EqualNoCase(measure, "InverseOccurrenceFrequency")) {
        // The frequencies are those of layer 1, which must already be read;
        // the file's NumVariables gives way to its neuron count.
        TBasicNetwork& network = *layer->GetNetwork();
        // This is tested here so that the message names the missing layer. Without the test, the
        // network constructor would raise a plain "Bad Parameter".
        if (network.GetNumLayers() < 2 || !dynamic_cast<TNVornInputLayer*>(network.GetLayer(1)))
            throw TException("Inverse occurrence frequency needs layer 1 read first as an NVorn input layer",
                             "Bad Parameter", location);
        distance = std::make_unique<TInverseOccurrenceFrequency>(network);
    } else {
        throw TException("Unknown distance measure", "Bad Parameter", location);
    }
    layer->SetDistance(std::move(distance));
    reader.End("NVornEvolvingLayer");
}

TNVorn& TNVornFiler::CheckNVorn(TBasicNetwork& network, const char* location) {
    return EvolvingFamily::Checked<TNVorn>(Family(), network, location);
}

const TNetworkFamily& TNVornFiler::Family() { return EvolvingFamily::Instance<TNVornFamily>(); }

// -------------------------------------------------------------- TNVornFamily

std::unique_ptr<TBasicNetwork> TNVornFamily::MakeNetwork() const { return std::make_unique<TNVorn>(); }

std::unique_ptr<TBasicLayer> TNVornFamily::MakeLayer(std::string_view type, TBasicNetwork& network, long layer,
                                                     long neurons) const {
    // A null result tells the caller the type is not one of this family's two layer types.
    if (EqualNoCase(type, "NVornInputLayer")) return std::make_unique<TNVornInputLayer>(&network, layer, neurons);
    if (EqualNoCase(type, "NVornEvolvingLayer"))
        return EvolvingFamily::MakeEvolvingLayer<TNVornEvolvingLayer>(network, layer, neurons);
    return nullptr;
}

void TNVornFamily::CheckConnections(const TBasicNetwork& network, long from, long to) const {
    EvolvingFamily::RefuseSetToItself<TNVornEvolvingLayer>(network, from, to);
}

void TNVornFamily::CheckNetwork(TBasicNetwork& network, const char* location) const {
    auto dense = [&](long from, long to) { return HasWeightMatrix(network, from, to); };
    // All of these conditions must hold. HasWeightMatrix stands for both required sets, 1->2 and
    // 2->3, and any single failure gives the same message.
    if (!dynamic_cast<TNVorn*>(&network) || network.GetNumLayers() != 4 || network.GetInputLayer() != 1 ||
        network.GetOutputLayer() != 3 || !dynamic_cast<TNVornInputLayer*>(network.GetLayer(1)) ||
        !dynamic_cast<TNVornEvolvingLayer*>(network.GetLayer(2)) || !network.GetLayer(3) || !dense(1, 2) ||
        !dense(2, 3))
        throw TException("Not an NVorn network", "Invalid Network Type", location);
}

void TNVornFamily::CheckLoaded(TBasicNetwork& network) const {
    // Layers may come in any order, so only now are both counts known.
    const std::string fault = VariablesFault(network);
    if (!fault.empty()) throw TException(fault, "Bad File", "TNVornFamily::CheckLoaded");
}

void TNVornFamily::CheckSavable(const TBasicNetwork& network, const std::string& fileName) const {
    const std::string fault = VariablesFault(network);
    if (!fault.empty()) NetworkFiler::RefuseToWrite(fileName, fault);
}

TStatement TNVornFamily::LoadLayerSections(TSectionReader& reader, TBasicNetwork&, TBasicLayer& layer,
                                           TStatement next) const {
    // `next` is the statement the caller has already read. If it does not begin the section
    // matching this layer's type, it is returned unread for the caller to handle.
    if (auto* input = dynamic_cast<TNVornInputLayer*>(&layer);
        input && TSectionReader::Begins(next, "NVornInputLayer")) {
        TNVornFiler::LoadNVornInputLayer(reader, input, *next.tag);
    } else if (auto* rule = dynamic_cast<TNVornEvolvingLayer*>(&layer);
               rule && TSectionReader::Begins(next, "NVornEvolvingLayer")) {
        TNVornFiler::LoadNVornEvolvingLayer(reader, rule, *next.tag);
    } else {
        return next;
    }
    // After a section has been read, the statement that follows it is read and returned to the
    // caller.
    return reader.Next("Layer");
}

bool TNVornFamily::KeepsWeightsExactly(const TBasicNetwork& network, long, long to) const {
    // Only the target layer is examined, so of an NVorn's two sets just 1->2 (into the evolving
    // layer) counts. The 2->3 output set does not.
    return dynamic_cast<const TNVornEvolvingLayer*>(network.GetLayer(to)) != nullptr;
}

void TNVornFamily::SaveLayerSections(std::ostream& out, TBasicLayer& layer) const {
    // Only the input and evolving layers have sections; the output gain layer writes none.
    if (auto* input = dynamic_cast<TNVornInputLayer*>(&layer)) {
        TNVornFiler::SaveNVornInputLayer(out, *input);
    } else if (auto* rule = dynamic_cast<TNVornEvolvingLayer*>(&layer)) {
        TNVornFiler::SaveNVornEvolvingLayer(out, *rule);
    }
}
