#include "Vorn/NVorn/NVornPrograms.h"

#include <ostream>

#include "FileHandler/Filer.h"
#include "KQmessage/Exception.h"
#include "Vorn/NVorn/NVorn.h"

namespace NVornPrograms {

std::unique_ptr<Data> LoadData(const std::string& file, std::ostream& err) {
    std::unique_ptr<Data> data;
    if (Filer().LoadData(file, data) != Filer::SUCCESS || !data) {
        err << "Unable to open data file " << file << '\n';
        err.flush();
        return nullptr;
    }
    return data;
}

void FitData(const TNVorn& network, Data& data, const std::optional<std::vector<long>>& features, bool outputs,
             const char* location) {
    if (features) data.SetFeatures(static_cast<long>(features->size()), features->data());
    if (outputs && data.LabelsExist()) {
        throw TException("Data set carries labels in place of outputs", "Bad File", location, nullptr);
    }
    network.CheckShape(data, outputs, location);
}

}  // namespace NVornPrograms
