// MF set files, read with TFuzzyMFFiler::LoadMFList on the file's name and
// written back with SaveMFList.
#include <memory>
#include <sstream>
#include <string>

#include "FileHandler/FuzzyMFFiler.h"
#include "FuzzSupport.h"

namespace {

std::unique_ptr<TMFSetList> Read(const std::string& file) {
    std::unique_ptr<TMFSetList> list = TFuzzyMFFiler::LoadMFList(file);
    if (!list) Fuzz::Fail("the MF set reader accepted a file without giving a list");
    return list;
}

std::string Write(const std::unique_ptr<TMFSetList>& list) {
    std::ostringstream out;
    TFuzzyMFFiler::SaveMFList(out, *list);
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::ReadAndWriteBack(data, size, Read, Write);
    return 0;
}
