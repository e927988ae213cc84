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
    if (!labels) Fuzz::Fail("the label reader accepted a file without giving labels");
    return labels;
}

std::string Write(const std::unique_ptr<TFuNNLabel>& labels) {
    std::ostringstream out;
    TFuNNLabelFiler::SaveLabels(out, *labels);
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::ReadAndWriteBack(data, size, Read, Write);
    return 0;
}
