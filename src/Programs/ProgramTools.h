// What the programs of every family share once their parameters are read:
// reading and writing data sets, loading a network of a family with its
// check, and fitting a data set's rows to an evolving network.
//
//   std::unique_ptr<TNVorn> net = Programs::LoadNetwork<TNVorn>(TNVornFiler::Family(), file, kLocation);
//   std::unique_ptr<Data> data = Programs::LoadData(dataFile, err);
//   if (!data) return 1;
//   Programs::SelectColumnsAndCheckShape(*net, *data, features, DataColumns::InputsOnly, kLocation);
//   ...
//   Programs::SaveData(outputFile, result.get());
#ifndef PROGRAMS_PROGRAMTOOLS_H
#define PROGRAMS_PROGRAMTOOLS_H

#include <cassert>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "NeuralNets/BasicNetwork.h"

class TNetworkFamily;
class TOutputGroup;
class TVorn;

namespace Programs {

// The file's one data set, or null after writing "Unable to open data file
// <file>" and a line break to `err` when the file cannot be read as one.
std::unique_ptr<Data> LoadData(const std::string& file, std::ostream& err);

// Writes one data set (and a second, the generated outputs, when given)
// through a temporary file: "Unable to create file <file>" when it cannot be
// created, "Unable to write file <file>" when the sets cannot be written.
void SaveData(const std::string& file, const Data* first, const Data* second = nullptr);
// The same as one output of `outputs`, replaced with the others by Commit.
void SaveData(TOutputGroup& outputs, const std::string& file, const Data* first, const Data* second = nullptr);
// Replaces every target of `outputs` or, when one cannot be written, none:
// "Unable to write file <file>: <reason>" for the one that failed.
void Commit(TOutputGroup& outputs);

// Reads a network of `family` and has the family check it (refused with
// "Invalid Network Type" at `location`).
std::unique_ptr<TBasicNetwork> LoadCheckedNetwork(const TNetworkFamily& family, const std::string& file,
                                                  const char* location);
// The same as the family's network class, which its check guarantees.
template <class Network>
std::unique_ptr<Network> LoadNetwork(const TNetworkFamily& family, const std::string& file, const char* location) {
    std::unique_ptr<TBasicNetwork> network = LoadCheckedNetwork(family, file, location);
    auto* typed = dynamic_cast<Network*>(network.get());
    assert(typed && "the family's check admits its own network class only");
    network.release();
    return std::unique_ptr<Network>(typed);
}

// Selects the "Features" columns when given (Data::SetFeatures refuses
// columns the set lacks), then checks that the rows as read match the
// network's inputs and, for InputsAndOutputs, its outputs; a set that
// carries labels in place of outputs has none then ("Bad File"). Raises at
// `location`.
void SelectColumnsAndCheckShape(const TVorn& network, Data& data, const std::optional<std::vector<long>>& features,
                                DataColumns columns, const char* location);

}  // namespace Programs

#endif
