// File names resolved as the kernel resolves them when it opens a file: one
// step at a time from a folder held open, each symbolic link read where it
// stands and followed from the folder that holds it, never by joining texts
// into a longer path. What the kernel would refuse on the way is refused
// here, with its error number; the protected-links rule is kept whatever the
// machine's setting, so that a link planted in a shared folder cannot lead a
// result elsewhere.
//
// Functions that can fail answer the system's error number, 0 when they
// succeeded.
#ifndef PORTABLE_NAMES_H
#define PORTABLE_NAMES_H

#include <string>

#include "Portable/System.h"

namespace Portable {

// A descriptor that is closed with the object.
class Handle {
public:
    Handle() = default;
    explicit Handle(int fd) : fd_(fd) {}
    ~Handle();
    Handle(Handle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

// Whether a link in a folder that everyone may write and that keeps its
// files to their owners (sticky, as /tmp) is followed: Protected follows it
// only when its owner is the user who follows it or the folder's owner, as
// the kernel's protected-links rule does; Any follows every link (to find
// what an input is, which the kernel itself opens).
enum class LinkRule { Protected, Any };

// Where a name leads.
struct Found {
    Handle folder;            // the folder the last step stands in
    std::string name;         // the last step's name there ("." when the name is a folder)
    Handle file;              // what the name leads to, when it exists (a handle that
                              // only locates it: it cannot read or write)
    FileStatus status;        // of `file`; None with ENOENT when the name is free
    int descriptor = -1;      // the process's own descriptor the name stands for
                              // (/dev/fd/1, /proc/self/fd/1), else -1; then
                              // `file` and `status` are not filled
    bool kernelLink = false;  // the last step is a link the kernel follows by
                              // itself, not by its text (another process's
                              // /proc/<pid>/fd/N): `file` is what it opens
};

// What a name is looked up for: to be read, or to be made or replaced,
// where a missing last name followed by a slash ("new.dat/") is a folder
// that cannot be made (EISDIR), as open with O_CREAT says.
enum class Purpose { Read, Write };

// Resolves `path` step by step. A last name that does not exist is found
// (its folder held, status None); a folder on the way that does not exist
// is ENOENT. Errors: ENAMETOOLONG (a path the system would not take, a
// name too long), ELOOP (too many links), EACCES (a folder that cannot be
// searched, a link the rule forbids), ENOTDIR, ENOENT, EISDIR (above).
int Find(const std::string& path, LinkRule rule, Found& found, Purpose purpose = Purpose::Read);
// What the name `name` of `folder` is now, as Find would find it as a last
// step, without following a link: `found` holds a copy of the folder
// handle, the name, and the file (a link itself, kind Link) or status None
// with ENOENT when the name is free.
int LookAt(const Handle& folder, const std::string& name, Found& found);
// The kernel's protected-links rule for the link `link` of `folder`: 0 when
// the user may follow it, EACCES when not.
int ProtectedLinkAt(const Handle& folder, const FileStatus& link);
// A path that names `folder` (through the process's descriptor folder),
// for messages; empty when none can be told.
std::string PathOf(const Handle& folder);

// Whether the user running the program could open the existing file `name`
// of `folder` for writing, decided with the effective ids as open decides
// (root may write a read-only file): 0, or the error open would give. A
// link is not followed, unless `kernelLink` (a link of /proc, which the
// kernel follows by itself).
int WritableAt(const Handle& folder, const std::string& name, bool kernelLink = false);
// Whether replacing the existing file `name` of `folder` by a rename is
// allowed: in a sticky folder only the file's owner, the folder's owner
// and the administrator may; 0 or EPERM.
int ReplaceableAt(const Handle& folder, const FileStatus& file);
// The kernel's protected-regular rule, kept whatever the machine's
// setting: in a folder everyone may write that keeps its files to their
// owners (sticky, as /tmp), an existing regular file is opened for writing
// only when it is the user's own or the folder owner's, also by the
// administrator; 0 or EACCES.
int ProtectedRegularAt(const Handle& folder, const FileStatus& file);

// What the file or folder a handle locates holds beyond its permissions
// (what chattr sets, and whether something is mounted on it), as far as
// the system tells.
struct Attributes {
    bool appendOnly = false;
    bool immutable = false;
    bool mountPoint = false;
};
int AttributesOf(const Handle& file, Attributes& attributes);
// Why a rename within `folder` could not put a new file in the place of
// `file` (an existing one, or none for a name still free), where writing
// could: EPERM for an append-only or immutable file or folder, EBUSY for a
// file something is mounted on; 0 when a rename could.
int RenameRefusalAt(const Handle& folder, const Handle* file);
// The longest file name `folder` takes; 0 when it cannot be asked.
long NameLimitAt(const Handle& folder);

// Makes and opens a new file for writing in `folder` from `pattern`, a name
// ending in "XXXXXX", which is replaced by the name made. `mode` is the
// mode asked of the kernel, which applies the umask or the folder's default
// ACL to it as it does for any new file (0600: private).
int MakeTempFileAt(const Handle& folder, std::string& pattern, int& fd, unsigned mode = 0600);
// Gives the new file open on `fd` what an existing file keeps when the
// shell's ">" writes it: the owner and group of `old` (the file `status`
// describes) as far as the user may give them (the administrator always,
// another user a group of theirs), its access ACL, its mode, its extended
// attributes and its file flags (chattr's) as far as the user may set them.
// Called again with another file, the new file ends with what that one has:
// an extended attribute the first had and it lacks is removed.
// What a write takes from a file is not kept: its capabilities
// (security.capability), and the set-user-ID and set-group-ID bits as the
// kernel drops them when a user without the right to keep them (CAP_FSETID)
// writes a file; those bits are also kept only where owner and group both
// are.
int TakeOverAttributes(int fd, const Handle& old, const FileStatus& status);
// Opens the existing file `name` of `folder` for writing, as it is (a
// device, a pipe, what another process's descriptor link leads to). A
// symbolic link is not followed, but a link the kernel follows by itself is.
int OpenToWriteAt(const Handle& folder, const std::string& name, int& fd);
// Renames `from` over `to`, both in `folder`, in one step.
int RenameAt(const Handle& folder, const std::string& from, const std::string& to);
// Swaps the files of the names `a` and `b` of `folder`, in one step, so that
// a rename can be taken back; EINVAL where the file system cannot.
int ExchangeAt(const Handle& folder, const std::string& a, const std::string& b);
// Renames `from` to `to`, both in `folder`, only when `to` does not exist
// (EEXIST otherwise).
int RenameNewAt(const Handle& folder, const std::string& from, const std::string& to);
// Gives the file open on `fd` the new name `name` of `folder` (a hard
// link), only when `name` does not exist (EEXIST otherwise): the file held,
// whatever name it has now.
int LinkAt(int fd, const Handle& folder, const std::string& name);
// Makes `name` of `folder` a new empty file, only when it does not exist
// (EEXIST otherwise), and tells which file it is.
int MakeEmptyAt(const Handle& folder, const std::string& name, FileId& id);
int RemoveAt(const Handle& folder, const std::string& name);
// Makes the names in `folder` durable, as far as the system allows.
void SyncFolderAt(const Handle& folder);

// For signal handlers: removes `name` from the folder open on `folder`
// while it is the file `device` and `inode` name, with async-signal-safe
// calls; nothing is reported.
void RemoveAtInHandler(int folder, const char* name, unsigned long long device, unsigned long long inode);

}  // namespace Portable

#endif
