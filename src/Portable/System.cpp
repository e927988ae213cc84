#include "Portable/System.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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
    status.id.device = static_cast<unsigned long long>(st.st_dev);
    status.id.inode = static_cast<unsigned long long>(st.st_ino);
    return status;
}

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t EndingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
    return set;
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

FileStatus LinkStatusOf(const std::string& path) {
    struct stat st;
    const int result = lstat(path.c_str(), &st);
    return StatusFrom(result, st);
}

std::optional<std::string> LinkText(const std::string& path) {
    const FileStatus status = LinkStatusOf(path);
    if (status.kind != FileKind::Link) return std::nullopt;
    // The size a link reports may be short of its text (the kernel's
    // descriptor links report 64, or 0): a text that fills the room may have
    // been cut, so the room grows until the text leaves some over.
    std::size_t room = status.size > 0 ? static_cast<std::size_t>(status.size) + 1 : 256;
    for (;;) {
        std::string text(room, '\0');
        const ssize_t n = readlink(path.c_str(), text.data(), text.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < room) {
            text.resize(static_cast<std::size_t>(n));
            return text;
        }
        room *= 2;
    }
}

FileStatus StatusOfDescriptor(int descriptor) {
    struct stat st;
    const int result = fstat(descriptor, &st);
    return StatusFrom(result, st);
}

bool IsOwnDescriptorFolder(const std::string& folder) {
    // The folder is held open while it is asked, so that it stays the folder
    // asked about. In the process's own descriptor folder, the entry of a
    // descriptor the process opens on the folder leads back to the folder,
    // and is gone once the process closes that descriptor. Another process's
    // entry under the number is whatever that process holds there, even its
    // own descriptor folder, and stays; any other folder of /proc has no
    // such entry (or no such file).
    const int held = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (held < 0) return false;
    struct statfs fs;
    struct stat self, entry;
    bool own = fstatfs(held, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC && fstat(held, &self) == 0;
    if (own) {
        const int probe = fcntl(held, F_DUPFD_CLOEXEC, 0);
        const std::string name = std::to_string(probe);
        own = probe >= 0 && fstatat(held, name.c_str(), &entry, 0) == 0 && entry.st_dev == self.st_dev &&
              entry.st_ino == self.st_ino;
        if (probe >= 0) close(probe);
        own = own && fstatat(held, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    }
    close(held);
    return own;
}

bool IsProcessFolder(const std::string& folder) {
    struct statfs fs;
    return statfs(folder.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

long NameLimit(const std::string& folder) {
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? limit : 0;
}

long DefaultNameLimit() { return NAME_MAX; }

long PathLimit() { return PATH_MAX; }

int MakeTempFile(std::string& pattern, int& fd) {
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    return fd < 0 ? errno : 0;
}

int OpenToWrite(const std::string& path, int& fd) {
    fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    return fd < 0 ? errno : 0;
}

int EmptyFile(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    return S_ISREG(st.st_mode) ? Failed(ftruncate(fd, 0)) : 0;
}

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

unsigned CreationMode() {
    // The mask can only be read by setting it.
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<unsigned>(0666 & ~mask);
}

int SetMode(int fd, unsigned mode) { return Failed(fchmod(fd, static_cast<mode_t>(mode))); }

int SyncFile(int fd) { return Failed(fsync(fd)); }

int CloseFile(int fd) { return Failed(close(fd)); }

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

int Rename(const std::string& from, const std::string& to) { return Failed(std::rename(from.c_str(), to.c_str())); }

int RemoveFile(const std::string& path) { return Failed(unlink(path.c_str())); }

void OnEndingSignals(void (*handler)(int)) {
    for (int s : kEndingSignals) {
        struct sigaction old;
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = handler;
        action.sa_mask = EndingSignalSet();
        // No reset as the handler starts: a second signal in that moment
        // would end the program before the handler is done. RaiseSignal
        // resets it at the handler's end.
        action.sa_flags = 0;
        sigaction(s, &action, nullptr);
    }
}

static_assert(sizeof(sigset_t) <= 128 && alignof(sigset_t) <= 16, "EndingSignalsHeld keeps a sigset_t");

EndingSignalsHeld::EndingSignalsHeld() {
    const sigset_t set = EndingSignalSet();
    sigprocmask(SIG_BLOCK, &set, new (saved_) sigset_t);
}

EndingSignalsHeld::~EndingSignalsHeld() {
    sigprocmask(SIG_SETMASK, std::launder(reinterpret_cast<sigset_t*>(saved_)), nullptr);
}

void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

void RemoveFileInHandler(const char* path) { unlink(path); }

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
