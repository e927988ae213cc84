/*
 * Runs a Shell::Program inside the test process, passing the program's name first as main would
 * see it, and captures its standard output and error in strings. InFolder switches the working
 * folder just for the call and restores it afterwards, even when Run throws.
 */
#include "support/RunInProcess.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace TestSupport {

namespace {

// Changes the working folder for its lifetime.
class InFolder {
public:
    // The current folder is saved before the chdir, so the destructor can return to it; a path
    // longer than 4096 bytes makes getcwd fail and throws.
    explicit InFolder(const std::string& dir) {
        std::vector<char> here(4096);
        if (!getcwd(here.data(), here.size())) throw std::runtime_error("getcwd failed");
        previous_ = here.data();
        if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed: " + dir);
    }
    ~InFolder() {
        // A destructor cannot throw, and staying in the wrong folder would change where later
        // tests resolve relative paths, so the process stops instead.
        if (chdir(previous_.c_str()) != 0) std::abort();
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::string previous_;
};

}  // namespace

RunResult RunInProcess(const std::string& name, const Shell::Program& program, const std::vector<std::string>& args,
                       const std::string& workDir) {
    Shell::Args all{name};
    all.insert(all.end(), args.begin(), args.end());
    std::ostringstream out, err;
    RunResult r;
    {
        InFolder folder(workDir);
        r.status = Shell::Run(all, program, out, err);
    }
    r.out = out.str();
    r.err = err.str();
    return r;
}

}  // namespace TestSupport
