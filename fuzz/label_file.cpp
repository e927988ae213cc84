// Label files, read as rulemine and shapeset read them
// (TFuNNLabelFiler::LoadLabels on the file's name) and written back with
// SaveLabels.
#include <memory>
#include <sstream>
#include <string>

#include "FileHandler/FuNNLabelFiler.h"
#include "FuzzSupport.h"

namespace {

std::unique_ptr<TFuNNLabel> Read(const std::string& file) {
    std::unique_ptr<TFuNNLabel> labels;
    TFuNNLabelFiler::LoadLabels(file, labels);
    return labels;
}

std::string Write(const std::unique_ptr<TFuNNLabel>& labels) {
    std::ostringstream out;
    TFuNNLabelFiler::SaveLabels(out, *labels);
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (auto labels = Fuzz::Accepted([&] { return Read(Fuzz::AsFile(data, size)); })) {
        if (!*labels) Fuzz::Fail("the label reader accepted a file without giving labels");
        Fuzz::RoundTrip(*labels, Read, Write);
    }
    return 0;
}
