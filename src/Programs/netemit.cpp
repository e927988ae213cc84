#include "Programs/netemit.h"

#include <memory>
#include <ostream>
#include <string>

#include "FileHandler/NetworkFiler.h"
#include "FileHandler/OutputFile.h"
#include "NeuralNets/BasicNetwork.h"
#include "Programs/ProgramTools.h"
#include "Vorn/SVorn/RecallSource.h"
#include "Vorn/SVorn/SVornFiler.h"

namespace Programs {

namespace {

const char* const kNetemit = "netemit::main";

int NetemitBody(const Shell::Args& args, std::ostream&, std::ostream&) {
    const std::string& networkFile = args[1];
    const std::string& className = args[2];
    // Both checked before the network file is opened.
    const TRecallSource::Language language = TRecallSource::SelectLanguage(args[3]);
    TRecallSource::CheckClassName(className, language);
    const TRecallSource::Files names = TRecallSource::FileNames(className, language);
    TFileRoles roles;
    roles.Input(networkFile, "network file");
    if (!names.HeaderFile.empty()) roles.Result(names.HeaderFile, "header file");
    roles.Result(names.CodeFile, "source file").Check();

    // Any network the SVorn family reads, of the shape the class relies on.
    std::unique_ptr<TBasicNetwork> network = NetworkFiler(TSVornFiler::Family()).LoadNetwork(networkFile);
    TRecallSource::CheckShape(*network, kNetemit);
    const TRecallSource::Files files = TRecallSource::Generate(*network, className, language);

    // The files go to the current folder (bare names), the header first;
    // neither replaces its target unless both were written.
    TOutputGroup group;
    TOutputFile* header = files.HeaderFile.empty() ? nullptr : &group.Add(files.HeaderFile);
    if (header && !header->IsOpen()) throw header->CreateError();
    TOutputFile& code = group.Add(files.CodeFile);
    if (!code.IsOpen()) throw code.CreateError();
    if (header) header->Stream() << files.Header;
    code.Stream() << files.Code;
    Programs::Commit(group);
    return 0;
}

}  // namespace

const Shell::Program& Netemit() {
    static const Shell::Program program{3, Shell::Count::Exactly,
                                        "Usage: netemit SVornFile Classname [CPP,CS,PY,JV,PHP]\n\n",
                                        Shell::kMessageCategoryLocation, NetemitBody};
    return program;
}

}  // namespace Programs
