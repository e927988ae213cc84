/*
 * Shared steps between the file handlers and the program bodies. Data sets go in through Filer and
 * come out through TOutputFile groups. A single save is a group of one, so no target is replaced
 * until Commit succeeds. Networks come in through NetworkFiler and are then checked by their
 * family. Column selection is applied to a data set before its shape is compared with a network.
 */
#include "Programs/ProgramTools.h"

#include <ostream>

#include "FileHandler/Filer.h"
#include "FileHandler/NetworkFiler.h"
#include "FileHandler/OutputFile.h"
#include "KQmessage/Exception.h"
#include "Vorn/Vorn.h"

namespace Programs {

std::unique_ptr<Data> LoadData(const std::string& file, std::ostream& err) {
    std::unique_ptr<Data> data;
    // A failed status and a successful load that left `data` null get the same message.
    if (Filer().LoadData(file, data) != Filer::SUCCESS || !data) {
        err << "Unable to open data file " << file << '\n';
        err.flush();
        return nullptr;
    }
    return data;
}

void SaveData(const std::string& file, const Data* first, const Data* second) {
    TOutputGroup outputs;
    SaveData(outputs, file, first, second);
    Commit(outputs);
}

void SaveData(TOutputGroup& outputs, const std::string& file, const Data* first, const Data* second) {
    // Both checks run before Add, so a refused set never opens an output.
    Filer::CheckFinite(file, first, second);
    Filer::CheckLabelLists(file, first, second);
    TOutputFile& output = outputs.Add(file);
    if (!output.IsOpen()) throw output.CreateError();
    // The empty reason means the message names only the file.
    if (Filer().SaveData(output.Stream(), first, second, nullptr) != Filer::SUCCESS)
        throw TOutputFile::CannotWrite(file, std::string());
}

void Commit(TOutputGroup& outputs) {
    if (!outputs.Commit()) throw outputs.Error();
}

std::unique_ptr<TBasicNetwork> LoadCheckedNetwork(const TNetworkFamily& family, const std::string& file,
                                                  const char* location) {
    std::unique_ptr<TBasicNetwork> network = NetworkFiler(family).LoadNetwork(file);
    // Raises when the family refuses the network, so what is returned has passed the check.
    family.CheckNetwork(*network, location);
    return network;
}

void SelectColumnsAndCheckShape(const TVorn& network, Data& data, const std::optional<std::vector<long>>& features,
                                DataColumns columns, const char* location) {
    // Selected first, so the shape check sees only the chosen columns.
    if (features) data.SetFeatures(static_cast<long>(features->size()), features->data());
    if (columns == DataColumns::InputsAndOutputs && data.LabelsExist()) {
        throw TException("Data set carries labels in place of outputs", "Bad File", location, nullptr);
    }
    network.CheckShape(data, columns, location);
}

}  // namespace Programs
