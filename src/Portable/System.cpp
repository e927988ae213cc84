#include "Portable/System.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Portable {

namespace {

int Failed(int result) { return result == 0 ? 0 : errno; }

FileStatus StatusFrom(int result, const struct stat& st) {
    FileStatus status;
    if (result != 0) {
        status.error = errno;
        return status;
    }
    if (S_ISREG(st.st_mode)) {
        status.kind = FileKind::Regular;
    } else if (S_ISDIR(st.st_mode)) {
        status.kind = FileKind::Folder;
    } else if (S_ISLNK(st.st_mode)) {
        status.kind = FileKind::Link;
    } else {
        status.kind = FileKind::Special;
    }
    status.size = static_cast<long>(st.st_size);
    status.mode = static_cast<unsigned>(st.st_mode & 07777);
    status.owner = static_cast<unsigned>(st.st_uid);
    status.group = static_cast<unsigned>(st.st_gid);
    status.id.device = static_cast<unsigned long long>(st.st_dev);
    status.id.inode = static_cast<unsigned long long>(st.st_ino);
    return status;
}

// Every signal whose usual course ends the process, but the two that report
// a failed write (SIGPIPE, SIGXFSZ), which are ignored instead.
const int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

template <class Visit>
void ForEachEndingSignal(Visit visit) {
    for (int s : kEndingSignals) visit(s);
    // The real-time signals end a process too; those below SIGRTMIN are the
    // threads library's own.
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) visit(s);
}

sigset_t EndingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    ForEachEndingSignal([&](int s) { sigaddset(&set, s); });
    return set;
}

// What each ending signal did before its handler was installed, for a fault
// of the program's own, which is handed back there.
struct sigaction previousActions[NSIG];
void (*endingCleanup)(int) = nullptr;

// A fault of the program's own (not a signal sent to it): returning from
// the handler runs the faulting instruction again, which faults again.
bool IsOwnFault(int signal, const siginfo_t* info) {
    const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
    return fault && info && info->si_code > 0;
}

extern "C" void OnEndingSignal(int signal, siginfo_t* info, void*) {
    const int saved = errno;
    if (endingCleanup) endingCleanup(signal);
    errno = saved;
    if (IsOwnFault(signal, info)) {
        sigaction(signal, &previousActions[signal], nullptr);
        return;
    }
    RaiseSignal(signal);
}

}  // namespace

unsigned long long PhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return ~0ULL;
    return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(size);
}

FileStatus StatusOf(const std::string& path) {
    struct stat st;
    const int result = stat(path.c_str(), &st);
    return StatusFrom(result, st);
}

FileStatus StatusOfDescriptor(int descriptor) {
    struct stat st;
    const int result = fstat(descriptor, &st);
    return StatusFrom(result, st);
}

long NameLimit(const std::string& folder) {
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? limit : 0;
}

long DefaultNameLimit() { return NAME_MAX; }

int WritableDescriptor(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0) return errno;
    // O_PATH descriptors can neither read nor write.
    const int access = flags & O_ACCMODE;
    if ((flags & O_PATH) || (access != O_WRONLY && access != O_RDWR)) return EBADF;
    return 0;
}

int DuplicateToWrite(int descriptor, int& fd) {
    fd = -1;
    if (int error = WritableDescriptor(descriptor)) return error;
    fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    return fd < 0 ? errno : 0;
}

int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int WriteAllLettingSignalsWait(int fd, const char* data, std::size_t size) {
    // While it waits: the signals held now, but the ending ones.
    sigset_t waiting;
    sigprocmask(SIG_BLOCK, nullptr, &waiting);
    ForEachEndingSignal([&](int s) { sigdelset(&waiting, s); });
    // A pipe tells how much room it has; anything else is sure of a page.
    const int capacity = fcntl(fd, F_GETPIPE_SZ);
    while (size > 0) {
        struct pollfd ready = {fd, POLLOUT, 0};
        if (ppoll(&ready, 1, nullptr, &waiting) < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        std::size_t room = PIPE_BUF;
        int queued = 0;
        if (capacity > 0 && ioctl(fd, FIONREAD, &queued) == 0 && capacity - queued > PIPE_BUF)
            room = static_cast<std::size_t>(capacity - queued);
        const ssize_t n = write(fd, data, size < room ? size : room);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

unsigned CreationMode() {
    // The mask can only be read by setting it.
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<unsigned>(0666 & ~mask);
}

int SyncFile(int fd) { return Failed(fsync(fd)); }

int CloseFile(int fd) { return Failed(close(fd)); }

bool IsRegularFile(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool IsNullDevice(int fd) {
    struct stat st, null;
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
           st.st_rdev == null.st_rdev;
}

int ReserveSpace(int fd, unsigned long long size, bool fromStart) {
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode) || size == 0) return 0;
    unsigned long long offset = 0;
    if (!fromStart) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0) return errno;
        if (flags & O_APPEND) {
            offset = static_cast<unsigned long long>(st.st_size);
        } else {
            const off_t at = lseek(fd, 0, SEEK_CUR);
            if (at < 0) return errno;
            offset = static_cast<unsigned long long>(at);
        }
    }
    const unsigned long long end = offset + size;
    if (end < offset || end > static_cast<unsigned long long>(std::numeric_limits<off_t>::max())) return EFBIG;
    // A write past the limit would stop part way, with part of it written.
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && end > limit.rlim_cur) return EFBIG;
    // Blocks reserved beyond the end keep the file's length: the file reads
    // as it was until the bytes are written.
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(size)) == 0) return 0;
    const int error = errno;
    if (error != EOPNOTSUPP && error != ENOSYS) return error;
    // A file system that cannot reserve: as far as its free space tells.
    struct statvfs fs;
    if (fstatvfs(fd, &fs) != 0) return 0;
    const unsigned long long length = static_cast<unsigned long long>(st.st_size);
    const unsigned long long grows = end > length ? end - length : 0;
    const unsigned long long free = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    return grows > free ? ENOSPC : 0;
}

int TruncateTo(int fd, unsigned long long size) {
    if (size > static_cast<unsigned long long>(std::numeric_limits<off_t>::max())) return EFBIG;
    return Failed(ftruncate(fd, static_cast<off_t>(size)));
}

int MakeUnnamedTempFile(int& fd, std::string& folder) {
    const char* tmp = std::getenv("TMPDIR");
    folder = tmp && *tmp ? tmp : "/tmp";
    fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return 0;
    if (errno != EOPNOTSUPP && errno != EISDIR) return errno;
    // A file system without unnamed files: a named one, its name removed at
    // once.
    std::string pattern = folder + "/toolbox.XXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    unlink(pattern.c_str());
    return 0;
}

int ReadAt(int fd, char* data, std::size_t size, unsigned long long offset, std::size_t& read) {
    for (;;) {
        const ssize_t n = pread(fd, data, size, static_cast<off_t>(offset));
        if (n >= 0) {
            read = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) return errno;
    }
}

void OnEndingSignals(void (*cleanup)(int signal)) {
    endingCleanup = cleanup;
    const sigset_t all = EndingSignalSet();
    ForEachEndingSignal([&](int s) {
        struct sigaction old;
        if (s >= NSIG || sigaction(s, nullptr, &old) != 0 ||
            (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN))
            return;
        // Installed again: what came before stays what came before.
        if (!((old.sa_flags & SA_SIGINFO) && old.sa_sigaction == OnEndingSignal)) previousActions[s] = old;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = OnEndingSignal;
        action.sa_mask = all;
        // No reset as the handler starts: a second signal in that moment
        // would end the program before the handler is done. RaiseSignal
        // resets it at the handler's end.
        action.sa_flags = SA_SIGINFO;
        sigaction(s, &action, nullptr);
    });
}

static_assert(sizeof(sigset_t) <= 128 && alignof(sigset_t) <= 16, "EndingSignalsHeld keeps a sigset_t");

EndingSignalsHeld::EndingSignalsHeld() {
    const sigset_t set = EndingSignalSet();
    sigprocmask(SIG_BLOCK, &set, new (saved_) sigset_t);
}

EndingSignalsHeld::~EndingSignalsHeld() {
    sigprocmask(SIG_SETMASK, std::launder(reinterpret_cast<sigset_t*>(saved_)), nullptr);
}

void IgnoreWriteSignals() {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

void RaiseSignal(int signal) {
    struct sigaction usual;
    std::memset(&usual, 0, sizeof usual);
    usual.sa_handler = SIG_DFL;
    sigaction(signal, &usual, nullptr);
    raise(signal);
    // Held back inside its handler; let through, it ends the program here.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace Portable
