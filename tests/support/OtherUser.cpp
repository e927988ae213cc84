/*
 * Runs work in a forked child and brings its RunResult back, and changes around such runs what a
 * test may need: file attributes through ioctl, a mount namespace of the child's own, ACLs through
 * setfacl and getfacl, a list of ending signals, and file ownership. InChild passes the child's
 * status, out and err over a pipe as three length-prefixed texts, in that order, and the parent
 * reads them before waiting for the child. AsOrdinaryUser wraps InChild and, when root, drops to
 * the ordinary user inside the child first.
 */
#include "support/OtherUser.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

namespace TestSupport {

namespace {

void Send(int fd, const std::string& text) {
    // Each text is an 8-byte length in host order followed by its bytes. Partial writes are
    // continued, and a failed write stops the text, which the reader then sees as cut short.
    const std::uint64_t size = text.size();
    (void)!write(fd, &size, sizeof size);
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

// False on end of file or error before `size` bytes arrive, so a child that died mid-message is
// not read as a shorter text.
bool ReadAll(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = read(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool Receive(int fd, std::string& text) {
    std::uint64_t size = 0;
    if (!ReadAll(fd, reinterpret_cast<char*>(&size), sizeof size)) return false;
    // Sized from the prefix before reading, so the body fills it exactly.
    text.assign(size, '\0');
    return ReadAll(fd, text.data(), text.size());
}

}  // namespace

bool SetFileAttribute(const std::string& path, FileAttribute attribute, bool on) {
    // O_NOFOLLOW makes a symbolic link fail here instead of acting on its target; O_NONBLOCK keeps
    // open from waiting on a FIFO or device.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    int flags = 0;
    // The flags are read and written back with one bit changed, so the file's other attributes
    // stay as they were.
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        const int flag = attribute == FileAttribute::AppendOnly ? FS_APPEND_FL : FS_IMMUTABLE_FL;
        flags = on ? flags | flag : flags & ~flag;
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
}

// unshare gives a mount namespace of the process's own; making every mount under / private,
// recursively, keeps later mounts from propagating back to the parent's namespace.
bool OwnMounts() { return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0; }

bool HasAclTools() { return RunScript("command -v setfacl && command -v getfacl", "/").status == 0; }

bool SetAcl(const std::string& path, const std::string& entries, bool asDefault) {
    // Run through the shell from /; "--" keeps a path that starts with a dash from being read as
    // an option.
    return RunScript(std::string("setfacl ") + (asDefault ? "-d " : "") + "-m '" + entries + "' -- '" + path + "'", "/")
               .status == 0;
}

std::string AclOf(const std::string& path) {
    const RunResult r = RunScript("getfacl -c -- '" + path + "'", "/");
    return r.status == 0 ? r.out : std::string();
}

std::vector<int> EndingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                                SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    // The real-time signals, SIGRTMIN to SIGRTMAX inclusive, all end a program by default.
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
    return signals;
}

bool CanActAsOthers() { return geteuid() == 0; }

// lchown acts on a link itself, not on what it points to.
bool GiveToOrdinaryUser(const std::string& path) { return lchown(path.c_str(), kOrdinaryUser, kOrdinaryGroup) == 0; }

RunResult AsOrdinaryUser(const std::function<RunResult()>& run) {
    return InChild([&] {
        // The working folder may be one the ordinary user cannot enter, or
        // come back to.
        if (CanActAsOthers() && chdir("/") != 0) _exit(2);
        // setgroups comes first and the group before the user, because once the user id is dropped
        // the process may no longer change its groups. Any failure exits with 2, which InChild
        // reports as status -1.
        if (CanActAsOthers() &&
            (setgroups(0, nullptr) != 0 || setresgid(kOrdinaryGroup, kOrdinaryGroup, kOrdinaryGroup) != 0 ||
             setresuid(kOrdinaryUser, kOrdinaryUser, kOrdinaryUser) != 0))
            _exit(2);
        return run();
    });
}

RunResult InChild(const std::function<RunResult()>& run) {
    RunResult result;
    int channel[2];
    if (pipe(channel) != 0) return result;
    const pid_t child = fork();
    if (child < 0) return result;
    // The child sends its answer and leaves with _exit, which skips the exit handlers and
    // test-framework teardown it inherited from the parent.
    if (child == 0) {
        close(channel[0]);
        const RunResult r = run();
        const std::string status = std::to_string(r.status);
        Send(channel[1], status);
        Send(channel[1], r.out);
        Send(channel[1], r.err);
        _exit(0);
    }
    // Closing the write end here lets the reads see end of file if the child dies before sending
    // everything.
    close(channel[1]);
    std::string status;
    // The texts are read before waiting, so a child whose texts exceed the pipe's buffer is not
    // left blocked on write. The status is parsed only when all three texts arrived.
    if (Receive(channel[0], status) && Receive(channel[0], result.out) && Receive(channel[0], result.err))
        result.status = std::stoi(status);
    close(channel[0]);
    int ended = 0;
    waitpid(child, &ended, 0);
    // Death by a signal or a nonzero exit overrides any status received.
    if (!WIFEXITED(ended) || WEXITSTATUS(ended) != 0) result.status = -1;
    return result;
}

}  // namespace TestSupport
