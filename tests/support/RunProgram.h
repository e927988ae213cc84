// Runs a built program with arguments in a working folder and captures its
// standard output, standard error and exit status.
#ifndef TESTS_SUPPORT_RUNPROGRAM_H
#define TESTS_SUPPORT_RUNPROGRAM_H

#include <string>
#include <vector>

namespace TestSupport {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// `program` is a name under the build's bin folder.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir = ".");

// What a shell script's standard output is.
enum class ScriptOutput { Captured, ClosedPipe };

// Runs `script` with /bin/sh in `workDir`, the build's programs first on the
// PATH and standard input from /dev/null, for runs whose redirections
// matter. Standard output is captured, or is a pipe whose reader has gone
// (SIGPIPE at its usual course, as a shell's "| true" leaves it).
RunResult RunScript(const std::string& script, const std::string& workDir,
                    ScriptOutput output = ScriptOutput::Captured);

// A process of another program, bash running `script` in `workDir`, that
// holds what the script opened (its "exec 3> file" and the like) until the
// object goes, which ends it.
class OtherProcess {
public:
    OtherProcess(const std::string& script, const std::string& workDir);
    ~OtherProcess();
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    // "/proc/<pid>/fd/<n>": the link of its descriptor n.
    std::string Descriptor(int n) const;
    // "/proc/<pid>/fd": its descriptor folder.
    std::string DescriptorFolder() const;

private:
    int pid_ = -1;
};

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Makes `dir` the process's current folder until the object goes (for
// in-process runs of programs that write into the current folder).
class CurrentDir {
public:
    explicit CurrentDir(const std::string& dir);
    ~CurrentDir();
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    std::string previous_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
// Path of a fixture under tests/data.
std::string DataFile(const std::string& name);

}  // namespace TestSupport

#endif
