#include "Portable/Names.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <deque>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

// Attributes statx reports that older C library headers do not name.
#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace Portable {

namespace {

// The kernel's own limit on the links of one walk.
constexpr int kMaxLinks = 40;

bool OnProcessFolders(int fd) {
    struct statfs fs;
    return fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The descriptor number an entry of a descriptor folder is named by: the
// digits alone, without a leading zero, as the kernel names them; -1 for
// any other name (no such entry).
int DescriptorNumber(const std::string& text) {
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return -1;
    long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n <= std::numeric_limits<int>::max() ? static_cast<int>(n) : -1;
}

// In the process's own descriptor folder, the entry of a descriptor the
// process opens on the folder leads back to the folder, and is gone once
// the process closes that descriptor. Another process's entry under the
// number is whatever that process holds there, even its own descriptor
// folder, and stays; any other folder of /proc has no such entry (or no
// such file).
bool IsOwnDescriptorFolderOf(int held) {
    struct stat self, entry;
    if (!OnProcessFolders(held) || fstat(held, &self) != 0) return false;
    const int probe = fcntl(held, F_DUPFD_CLOEXEC, 0);
    if (probe < 0) return false;
    const std::string name = std::to_string(probe);
    bool own =
        fstatat(held, name.c_str(), &entry, 0) == 0 && entry.st_dev == self.st_dev && entry.st_ino == self.st_ino;
    close(probe);
    return own && fstatat(held, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// The text of the link `link` (a handle on the link itself), whole.
int LinkTextOf(int link, std::string& text) {
    std::size_t room = 256;
    for (;;) {
        text.assign(room, '\0');
        const ssize_t n = readlinkat(link, "", text.data(), text.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) < room) {
            text.resize(static_cast<std::size_t>(n));
            return 0;
        }
        room *= 2;
    }
}

// Whether the kernel's protected rules (links, regular files) let the user
// at a link or file owned by `owner` that stands in `folder`: in a folder
// everyone may write that keeps its files to their owners, only at the
// user's own and the folder owner's.
bool MayFollow(int folder, unsigned owner) {
    struct stat st;
    if (fstat(folder, &st) != 0) return false;
    const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    return !shared || owner == geteuid() || owner == st.st_uid;
}

// The steps of `path`, in order; a trailing slash asks for a folder, as a
// last step "." does, and stands as an empty step (kTrailingSlash), so that
// a missing name before it can be told from a missing name before "/.".
const char kTrailingSlash[] = "";

void Split(const std::string& path, std::deque<std::string>& steps, std::deque<std::string>::iterator at) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (!path.empty() && path.back() == '/') parts.push_back(kTrailingSlash);
    steps.insert(at, parts.begin(), parts.end());
}

int OpenFolder(const char* name, Handle& folder) {
    const int fd = open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    folder.Reset(fd);
    return 0;
}

constexpr char kAccessAcl[] = "system.posix_acl_access";

// Whether the process holds a capability in its effective set.
bool HasCapability(int capability) {
    struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return geteuid() == 0;
    return (data[CAP_TO_INDEX(capability)].effective & CAP_TO_MASK(capability)) != 0;
}

bool InGroup(gid_t group) {
    if (getegid() == group) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// The set-id bits of a file of `status` that the kernel drops when the
// process writes it: the set-user-ID bit, and the set-group-ID bit where
// the group may run the file or the process is not of its group, unless
// the process may keep them (CAP_FSETID).
mode_t SetIdBitsAWriteDrops(const FileStatus& status) {
    const mode_t mode = static_cast<mode_t>(status.mode);
    mode_t dropped = mode & S_ISUID;
    if ((mode & S_ISGID) && ((mode & S_IXGRP) || !InGroup(static_cast<gid_t>(status.group)))) dropped |= S_ISGID;
    return dropped && !HasCapability(CAP_FSETID) ? dropped : 0;
}

// Whether an extended attribute is one a written file keeps: not its ACLs
// and other system.* names, which the kernel keeps for itself (the access
// ACL is taken over on its own), nor its capabilities, which a write
// removes even when root writes.
bool KeptByAWrite(const std::string& name) {
    return name.compare(0, 7, "system.") != 0 && name != "security.capability";
}

// Reads into `value` what `read(data, size)` gives (getxattr or listxattr
// of one file), asking its size first and again when it grew meanwhile:
// the length read, or -1 with errno set.
template <class Read>
ssize_t ReadWhole(std::vector<char>& value, Read read) {
    for (;;) {
        ssize_t size = read(nullptr, 0);
        if (size <= 0) return size;
        value.resize(static_cast<std::size_t>(size));
        size = read(value.data(), value.size());
        if (size >= 0 || errno != ERANGE) return size;
    }
}

// The value of the extended attribute `name` of the file `path` names.
ssize_t ReadAttribute(const std::string& path, const char* name, std::vector<char>& value) {
    return ReadWhole(value, [&](char* data, std::size_t size) { return getxattr(path.c_str(), name, data, size); });
}

// Copies the extended attributes a write keeps from the file `path` names
// onto `fd`, as far as the user may read and set them, and removes from
// `fd` those it has and that file lacks (taken over from a file it replaced
// before), so that it ends with that file's. An attribute the user may not
// have (trusted.* for all but root, user.* of a file they may not read),
// set or remove, or a file system that takes none, is passed over, but a
// failure to store one (no room) fails.
int TakeOverExtendedAttributes(int fd, const std::string& path) {
    std::vector<char> names;
    ssize_t size = ReadWhole(names, [&](char* data, std::size_t room) { return listxattr(path.c_str(), data, room); });
    names.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    std::vector<std::string> kept;
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        if (!KeptByAWrite(name)) continue;
        const ssize_t length = ReadAttribute(path, name.c_str(), value);
        if (length < 0) continue;
        kept.push_back(name);
        if (fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(length), 0) != 0) {
            const int error = errno;
            if (error == ENOSPC || error == EDQUOT || error == EIO) return error;
        }
    }
    std::vector<char> own;
    size = ReadWhole(own, [&](char* data, std::size_t room) { return flistxattr(fd, data, room); });
    own.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    for (std::size_t at = 0; at < own.size();) {
        const std::string name(own.data() + at);
        at += name.size() + 1;
        if (!KeptByAWrite(name) || std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
        if (fremovexattr(fd, name.c_str()) != 0 && errno == EIO) return EIO;
    }
    return 0;
}

// The file flags (chattr's) a user sets on their own files and a write
// keeps: no dump, no access time, synchronous writes, compression or none,
// no copy on write. Append-only and immutable, which only root may set,
// never reach here: such a file is not replaced.
constexpr unsigned kKeptFlags = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL | FS_COMPR_FL | FS_NOCOMP_FL | FS_NOCOW_FL;

// Copies those flags from the file `path` names onto `fd`, where the old
// file can be opened to ask them and the file system takes them.
void TakeOverFileFlags(int fd, const std::string& path) {
    const int from = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (from < 0) return;
    int oldFlags = 0, newFlags = 0;
    const bool asked = ioctl(from, FS_IOC_GETFLAGS, &oldFlags) == 0 && ioctl(fd, FS_IOC_GETFLAGS, &newFlags) == 0;
    close(from);
    if (!asked) return;
    const int flags = static_cast<int>((static_cast<unsigned>(newFlags) & ~kKeptFlags) |
                                       (static_cast<unsigned>(oldFlags) & kKeptFlags));
    if (flags != newFlags) ioctl(fd, FS_IOC_SETFLAGS, &flags);
}

}  // namespace

Handle::~Handle() { Reset(); }

Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        Reset(other.fd_);
        other.fd_ = -1;
    }
    return *this;
}

void Handle::Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

int Find(const std::string& path, LinkRule rule, Found& found, Purpose purpose) {
    found = Found{};
    if (path.empty()) return ENOENT;
    // The system takes no longer name of a file, whatever it holds.
    if (path.size() >= static_cast<std::size_t>(PATH_MAX)) return ENAMETOOLONG;
    Handle folder;
    if (int error = OpenFolder(path[0] == '/' ? "/" : ".", folder)) return error;
    std::deque<std::string> steps;
    Split(path, steps, steps.end());
    int links = 0;
    // A name to write that ends in a slash asks open to make a folder, or to
    // write a file as one: "Is a directory", whether the name before the
    // slash is missing or a file ("new.dat/", "x.dat/").
    const auto makesFolder = [&] {
        return purpose == Purpose::Write && steps.size() == 1 && steps.front() == kTrailingSlash;
    };
    while (!steps.empty()) {
        std::string step = std::move(steps.front());
        steps.pop_front();
        if (step == kTrailingSlash) step = ".";
        const bool last = steps.empty();
        if (step == "." && !last) continue;
        if (step == "..") {
            const int up = openat(folder.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) return errno;
            folder.Reset(up);
            if (last) steps.push_back(".");
            continue;
        }
        if (last && step != ".") {
            // An entry of the process's own descriptor folder is a file the
            // process holds, not a name to replace.
            const int number = DescriptorNumber(step);
            if (number >= 0 && IsOwnDescriptorFolderOf(folder.Get())) {
                found.folder = std::move(folder);
                found.name = step;
                found.descriptor = number;
                return 0;
            }
        }
        const int fd = openat(folder.Get(), step.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == ENOENT && makesFolder()) return EISDIR;
            if (error != ENOENT || !last) return error;
            found.folder = std::move(folder);
            found.name = step;
            found.status.error = ENOENT;
            return 0;
        }
        Handle file(fd);
        FileStatus status = StatusOfDescriptor(fd);
        if (status.kind == FileKind::Link) {
            if (OnProcessFolders(folder.Get())) {
                // A link of /proc (/proc/self, another process's descriptor)
                // leads where the kernel holds, which its text may not name
                // ("pipe:[7]", "x (deleted)"): the kernel follows it.
                const int followed = openat(folder.Get(), step.c_str(), O_PATH | O_CLOEXEC);
                if (followed < 0) return errno;
                file.Reset(followed);
                status = StatusOfDescriptor(followed);
                if (last) {
                    found.folder = std::move(folder);
                    found.name = step;
                    found.file = std::move(file);
                    found.status = status;
                    found.kernelLink = true;
                    return 0;
                }
                if (status.kind != FileKind::Folder) return makesFolder() ? EISDIR : ENOTDIR;
                folder = std::move(file);
                continue;
            }
            if (rule == LinkRule::Protected && !MayFollow(folder.Get(), status.owner)) return EACCES;
            if (++links > kMaxLinks) return ELOOP;
            std::string text;
            if (int error = LinkTextOf(fd, text)) return error;
            if (text.empty()) return ENOENT;
            if (text[0] == '/') {
                if (int error = OpenFolder("/", folder)) return error;
            }
            Split(text, steps, steps.begin());
            continue;
        }
        if (last) {
            found.folder = std::move(folder);
            found.name = step;
            found.file = std::move(file);
            found.status = status;
            return 0;
        }
        if (status.kind != FileKind::Folder) return makesFolder() ? EISDIR : ENOTDIR;
        folder = std::move(file);
    }
    // Not reached: every walk ends in a last step, which answers above ("/"
    // ends in ".").
    return ENOENT;
}

int LookAt(const Handle& folder, const std::string& name, Found& found) {
    found = Found{};
    const int copy = fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return errno;
    found.folder.Reset(copy);
    found.name = name;
    const int fd = openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) return errno;
        found.status.error = ENOENT;
        return 0;
    }
    found.file.Reset(fd);
    found.status = StatusOfDescriptor(fd);
    return 0;
}

int ProtectedLinkAt(const Handle& folder, const FileStatus& link) {
    return MayFollow(folder.Get(), link.owner) ? 0 : EACCES;
}

std::string PathOf(const Handle& folder) {
    std::string text;
    const std::string link = "/proc/self/fd/" + std::to_string(folder.Get());
    const int fd = open(link.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::string();
    const int error = LinkTextOf(fd, text);
    close(fd);
    // A folder removed meanwhile has no path ("... (deleted)").
    if (error || text.empty() || text[0] != '/') return std::string();
    return text;
}

int WritableAt(const Handle& folder, const std::string& name, bool kernelLink) {
    const int flags = AT_EACCESS | (kernelLink ? 0 : AT_SYMLINK_NOFOLLOW);
    return faccessat(folder.Get(), name.c_str(), W_OK, flags) == 0 ? 0 : errno;
}

int ReplaceableAt(const Handle& folder, const FileStatus& file) {
    struct stat st;
    if (fstat(folder.Get(), &st) != 0) return errno;
    if (!(st.st_mode & S_ISVTX)) return 0;
    const unsigned user = geteuid();
    return user == 0 || user == file.owner || user == st.st_uid ? 0 : EPERM;
}

int ProtectedRegularAt(const Handle& folder, const FileStatus& file) {
    // The twin of the protected-links rule, for the files themselves.
    return file.kind != FileKind::Regular || MayFollow(folder.Get(), file.owner) ? 0 : EACCES;
}

int AttributesOf(const Handle& file, Attributes& attributes) {
    attributes = Attributes{};
    struct statx st;
    if (statx(file.Get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st) != 0) return errno;
    // An attribute the file system does not report is taken as not set.
    auto set = [&](unsigned long long attribute) {
        return (st.stx_attributes_mask & attribute) && (st.stx_attributes & attribute);
    };
    attributes.appendOnly = set(STATX_ATTR_APPEND);
    attributes.immutable = set(STATX_ATTR_IMMUTABLE);
    attributes.mountPoint = set(STATX_ATTR_MOUNT_ROOT);
    return 0;
}

int RenameRefusalAt(const Handle& folder, const Handle* file) {
    // What cannot be asked is left to the rename itself, which a run's
    // group of outputs can take back.
    Attributes attributes;
    if (AttributesOf(folder, attributes) == 0 && (attributes.appendOnly || attributes.immutable)) return EPERM;
    if (!file || AttributesOf(*file, attributes) != 0) return 0;
    if (attributes.appendOnly || attributes.immutable) return EPERM;
    return attributes.mountPoint ? EBUSY : 0;
}

long NameLimitAt(const Handle& folder) {
    const long limit = fpathconf(folder.Get(), _PC_NAME_MAX);
    return limit > 0 ? limit : 0;
}

int MakeTempFileAt(const Handle& folder, std::string& pattern, int& fd, unsigned mode) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t at = pattern.size() - 6;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        unsigned char draw[6];
        if (getrandom(draw, sizeof draw, 0) != static_cast<ssize_t>(sizeof draw)) {
            // Without the kernel's randomness, the clock and the attempt.
            unsigned long seed = static_cast<unsigned long>(getpid()) * 2654435761UL + attempt * 40503UL +
                                 static_cast<unsigned long>(time(nullptr));
            for (unsigned char& d : draw) {
                seed = seed * 6364136223846793005UL + 1442695040888963407UL;
                d = static_cast<unsigned char>(seed >> 56);
            }
        }
        for (std::size_t i = 0; i < 6; ++i) pattern[at + i] = kLetters[draw[i] % (sizeof kLetters - 1)];
        fd = openat(folder.Get(), pattern.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0) return 0;
        if (errno != EEXIST) return errno;
    }
    fd = -1;
    return EEXIST;
}

int TakeOverAttributes(int fd, const Handle& old, const FileStatus& status) {
    struct stat now;
    if (fstat(fd, &now) != 0) return errno;
    const uid_t owner = static_cast<uid_t>(status.owner);
    const gid_t group = static_cast<gid_t>(status.group);
    if (now.st_uid != owner || now.st_gid != group) {
        // Another user may give only a group of theirs.
        if (fchown(fd, owner, group) != 0) fchown(fd, static_cast<uid_t>(-1), group);
        if (fstat(fd, &now) != 0) return errno;
    }
    // A set-id bit on a file given to nobody it was meant for would lend
    // the wrong user's rights; one a write would drop goes as it goes.
    mode_t mode = static_cast<mode_t>(status.mode & 07777);
    if (now.st_uid != owner || now.st_gid != group) mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID));
    mode &= static_cast<mode_t>(~SetIdBitsAWriteDrops(status));
    if (fchmod(fd, mode) != 0) return errno;

    // The access ACL, read through the handle's own link: the old file may
    // be one the user could not open.
    const std::string path = "/proc/self/fd/" + std::to_string(old.Get());
    std::vector<char> acl;
    const ssize_t size = ReadAttribute(path, kAccessAcl, acl);
    if (size > 0) {
        if (fsetxattr(fd, kAccessAcl, acl.data(), static_cast<std::size_t>(size), 0) != 0) return errno;
    } else if (size == 0 || errno == ENODATA) {
        // The old file had none: none inherited from the folder's default
        // ACL either (the mode stays as set).
        if (fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) return errno;
    }
    // Else no ACL to be had (a file system without them, no /proc): the
    // mode is all the old file had that can be told.

    if (int error = TakeOverExtendedAttributes(fd, path)) return error;
    TakeOverFileFlags(fd, path);
    return 0;
}

int OpenToWriteAt(const Handle& folder, const std::string& name, int& fd) {
    fd = openat(folder.Get(), name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP) {
        // A link the kernel follows by itself (of /proc) is opened as it
        // opens it; any other link was resolved before.
        if (OnProcessFolders(folder.Get())) fd = openat(folder.Get(), name.c_str(), O_WRONLY | O_CLOEXEC);
    }
    return fd < 0 ? errno : 0;
}

int RenameAt(const Handle& folder, const std::string& from, const std::string& to) {
    return renameat(folder.Get(), from.c_str(), folder.Get(), to.c_str()) == 0 ? 0 : errno;
}

int ExchangeAt(const Handle& folder, const std::string& a, const std::string& b) {
    return renameat2(folder.Get(), a.c_str(), folder.Get(), b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int RenameNewAt(const Handle& folder, const std::string& from, const std::string& to) {
    return renameat2(folder.Get(), from.c_str(), folder.Get(), to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int LinkAt(int fd, const Handle& folder, const std::string& name) {
    // The file itself, by its descriptor: with the right to (the
    // administrator), or through the process's descriptor folder.
    if (linkat(fd, "", folder.Get(), name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, link.c_str(), folder.Get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int MakeEmptyAt(const Handle& folder, const std::string& name, FileId& id) {
    const int fd = openat(folder.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    id = StatusOfDescriptor(fd).id;
    close(fd);
    return 0;
}

int RemoveAt(const Handle& folder, const std::string& name) {
    return unlinkat(folder.Get(), name.c_str(), 0) == 0 ? 0 : errno;
}

void SyncFolderAt(const Handle& folder) {
    // The handle only locates the folder: syncing needs it opened.
    const int fd = openat(folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

void RemoveAtInHandler(int folder, const char* name, unsigned long long device, unsigned long long inode) {
    struct stat st;
    if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == device && st.st_ino == inode)
        unlinkat(folder, name, 0);
}

}  // namespace Portable
