/*
 * Starts child processes for the tests with fork and exec and collects what they leave behind.
 * RunChild serves both RunProgram and RunScript: the child sends its standard output and error to
 * files in a private TempDir, and the parent reads those files back after waiting. OtherProcess
 * keeps a bash process alive, with its open descriptors, until the object is destroyed. TempDir,
 * CurrentDir and the file helpers are the small pieces the other support code builds on.
 */
#include "support/RunProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace TestSupport {

namespace {

// Runs `argvText` (the program's path first) in `workDir` with standard
// input from /dev/null, standard error captured and standard output as
// `output` says, SIGPIPE at its usual course (this test process may ignore
// it) and, when given, `searchPath` as the PATH.
RunResult RunChild(std::vector<std::string> argvText, const std::string& workDir, ScriptOutput output,
                   const std::string& searchPath = std::string()) {
    // Capturing into files rather than pipes lets the parent simply wait and then read, without
    // having to drain two pipes while the child runs.
    TempDir capture;
    const std::string outPath = capture.File("stdout"), errPath = capture.File("stderr");
    std::vector<char*> argv;
    // argv points into the strings of argvText, which is owned by this call and lives until the
    // exec.
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (chdir(workDir.c_str()) != 0) _exit(127);
        int in = open("/dev/null", O_RDONLY);
        int out = -1;
        // The read end is closed before the program starts, so its first write to standard output
        // raises SIGPIPE, whose default action is restored below.
        if (output == ScriptOutput::ClosedPipe) {
            int ends[2];
            if (pipe(ends) != 0) _exit(127);
            close(ends[0]);
            out = ends[1];
        } else {
            out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Exit status 127 means the child could not set itself up or exec, the same status a shell
        // gives for a command it cannot find.
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        signal(SIGPIPE, SIG_DFL);
        if (!searchPath.empty()) setenv("PATH", searchPath.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    // A death by signal maps to 128 plus the signal number, as shells report it; SIGPIPE (13), for
    // example, gives 141.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& workDir) {
    std::vector<std::string> argvText{std::string(TOOLBOX_BIN_DIR) + "/" + program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    return RunChild(std::move(argvText), workDir, ScriptOutput::Captured);
}

RunResult RunScript(const std::string& script, const std::string& workDir, ScriptOutput output) {
    const char* path = std::getenv("PATH");
    // The build's bin folder comes first, so its programs win over programs of the same name; with
    // no PATH set, /usr/bin:/bin is used.
    const std::string searched = std::string(TOOLBOX_BIN_DIR) + ":" + (path ? path : "/usr/bin:/bin");
    return RunChild({"/bin/sh", "-c", script}, workDir, output, searched);
}

OtherProcess::OtherProcess(const std::string& script, const std::string& workDir) {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
    // The script tells that it is done through its standard output, then
    // waits without ending.
    const std::string text = script + "\necho ready\nexec sleep 600\n";
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (chdir(workDir.c_str()) != 0) _exit(127);
        dup2(ends[1], 1);
        close(ends[0]);
        close(ends[1]);
        execl("/bin/bash", "bash", "-c", text.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes its write end so that, if the script dies, the read loop sees end of file
    // instead of blocking.
    close(ends[1]);
    std::string said;
    char c = 0;
    while (read(ends[0], &c, 1) == 1 && c != '\n') said += c;
    close(ends[0]);
    if (said != "ready") throw std::runtime_error("the other process did not start: " + script);
}

// SIGKILL cannot be ignored, and waitpid reaps the child so no zombie process is left behind.
OtherProcess::~OtherProcess() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

std::string OtherProcess::Descriptor(int n) const { return DescriptorFolder() + "/" + std::to_string(n); }

std::string OtherProcess::DescriptorFolder() const { return "/proc/" + std::to_string(pid_) + "/fd"; }

TempDir::TempDir() {
    // mkdtemp replaces the six X's and creates the folder with a unique name; a failure throws, so
    // a TempDir always has a folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "toolbox-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left in place.
    std::filesystem::remove_all(path_, ec);
}

// previous_ is saved before the change; if current_path(dir) throws, the constructor fails and
// nothing needs restoring.
CurrentDir::CurrentDir(const std::string& dir) : previous_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(dir);
}

CurrentDir::~CurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

// A file that cannot be opened yields an empty string rather than an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string DataFile(const std::string& name) { return std::string(TOOLBOX_TEST_DATA) + "/" + name; }

}  // namespace TestSupport
