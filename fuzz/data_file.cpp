// Data files, read as the programs read them (Filer::LoadData on the file's
// name) and written back with Filer::SaveData.
#include <memory>
#include <sstream>
#include <string>

#include "FileHandler/Filer.h"
#include "FuzzSupport.h"

namespace {

struct Sets {
    std::unique_ptr<Data> first;
    std::unique_ptr<Data> second;
};

// The reader refuses content with TException; a return code is refused alike.
Sets Read(const std::string& file) {
    Sets sets;
    long rc = Filer().LoadData(file, sets.first, sets.second, nullptr);
    if (rc != Filer::SUCCESS) throw TException("Filer::LoadData answered " + std::to_string(rc));
    return sets;
}

std::string Write(const Sets& sets) {
    std::ostringstream out;
    long rc = Filer().SaveData(out, sets.first.get(), sets.second.get(), nullptr);
    if (rc != Filer::SUCCESS) throw TException("Filer::SaveData answered " + std::to_string(rc));
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& file = Fuzz::AsFile(data, size);
    // The programs' call: one set, or a return code.
    Fuzz::Accepted([&] {
        std::unique_ptr<Data> set;
        return Filer().LoadData(file, set);
    });
    Fuzz::ReadAndWriteBack(data, size, Read, Write);
    return 0;
}
