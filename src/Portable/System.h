// The operating system's services the toolbox uses, each behind one small
// function, and the arithmetic that must not overflow: the rest of the
// toolbox calls no system interface and no compiler built-in directly.
//
// Functions that can fail answer the system's error number (errno), 0 when
// they succeeded, and leave errno as the call left it.
#ifndef PORTABLE_SYSTEM_H
#define PORTABLE_SYSTEM_H

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>

namespace Portable {

// ---------------------------------------------------------------- arithmetic

// a + b and a * b into `result`, false (result unspecified) when the true
// value does not fit the type.
template <class T>
bool CheckedAdd(T a, T b, T& result) {
    static_assert(std::is_integral_v<T>, "integers only");
    return !__builtin_add_overflow(a, b, &result);
}

template <class T>
bool CheckedMul(T a, T b, T& result) {
    static_assert(std::is_integral_v<T>, "integers only");
    return !__builtin_mul_overflow(a, b, &result);
}

// Bytes of physical memory; the largest number when the system cannot tell.
unsigned long long PhysicalMemory();

// --------------------------------------------------------------------- files

// What a name leads to. None: nothing the system could tell of (absent, or
// a folder on the way that cannot be searched); `error` says why.
enum class FileKind { None, Regular, Folder, Link, Special };

// A file as the file system knows it, whatever name leads to it.
struct FileId {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const FileId& other) const { return device == other.device && inode == other.inode; }
    bool operator!=(const FileId& other) const { return !(*this == other); }
};

struct FileStatus {
    FileKind kind = FileKind::None;
    int error = 0;      // why it is None
    long size = 0;      // bytes; of a link, the length of its text
    unsigned mode = 0;  // the permission bits
    FileId id;
};

// The file `path` leads to, symbolic links followed.
FileStatus StatusOf(const std::string& path);
// The name itself: a symbolic link is a Link.
FileStatus LinkStatusOf(const std::string& path);
// The text of the symbolic link `path`, whole whatever length the system
// reports for it; nothing when `path` is no link or its text cannot be read.
std::optional<std::string> LinkText(const std::string& path);
// The file the process's open `descriptor` holds; None (EBADF) when it is
// not open.
FileStatus StatusOfDescriptor(int descriptor);
// Whether `folder` is the folder of this process's own descriptors (as
// /proc/self/fd, /dev/fd or a thread's /proc/thread-self/fd are), whatever
// name, link, "." or ".." leads there: its entries are the descriptors the
// process holds, not files to replace.
bool IsOwnDescriptorFolder(const std::string& folder);
// Whether `folder` lies in the kernel's process folders (/proc), whose links
// (another process's descriptors, its working folder) lead where the kernel
// holds, which their text may not name.
bool IsProcessFolder(const std::string& folder);

// The longest file name `folder` takes; 0 when it cannot be asked (a folder
// that does not exist).
long NameLimit(const std::string& folder);
// The name limit to assume when a folder cannot be asked, and the longest
// path the system takes.
long DefaultNameLimit();
long PathLimit();

// ------------------------------------------------------- writing a file out

// Makes and opens a new private file for writing from `pattern`, a path
// ending in "XXXXXX", which is replaced by the name made.
int MakeTempFile(std::string& pattern, int& fd);
// Opens an existing file (a device, a pipe) for writing, as it is.
int OpenToWrite(const std::string& path, int& fd);
// Empties the regular file `fd` is open on; a device or a pipe is left as
// it is.
int EmptyFile(int fd);
// 0 when the process's own `descriptor` is open for writing; EBADF when it
// is not open, or open for reading only.
int WritableDescriptor(int descriptor);
// A copy of the process's own open `descriptor` to write through, so that
// closing the copy leaves the original open and where it writes (its offset,
// an append) as it was; EBADF when `descriptor` is not open for writing.
int DuplicateToWrite(int descriptor, int& fd);
// Writes all `size` bytes (a write an interruption cut short goes on).
int WriteAll(int fd, const char* data, std::size_t size);
// The mode a plain create would give a new file (the process's umask
// applied to 0666).
unsigned CreationMode();
int SetMode(int fd, unsigned mode);
// Makes what was written to `fd` durable.
int SyncFile(int fd);
int CloseFile(int fd);
// Makes the names in `folder` (a rename into it) durable, as far as the
// system allows; failures are not reported.
void SyncFolder(const std::string& folder);
// Renames `from` over `to`, in one step.
int Rename(const std::string& from, const std::string& to);
int RemoveFile(const std::string& path);

// ------------------------------------------------------------------ signals
//
// The signals that end a run from outside: an interrupt, a termination, a
// hang-up.

// Installs `handler` for each of them, except one the program was started
// with ignored. While the handler runs, all of them wait, the one it handles
// too: a second one sent at once (as `timeout` and a closing terminal do)
// cannot end the program before the handler is done. A handler ending in
// RaiseSignal ends the program with that signal's status.
void OnEndingSignals(void (*handler)(int));

// Holds the ending signals back for its lifetime (they arrive when it ends).
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    alignas(16) unsigned char saved_[128];  // the signal mask it restores
};

// A write into a pipe that no reader holds any more fails with EPIPE, as
// any failed write does, instead of ending the program unannounced.
void IgnoreBrokenPipes();

// For signal handlers: both use only async-signal-safe calls.
// Removes the file `path` names; nothing is reported.
void RemoveFileInHandler(const char* path);
// Gives `signal` its usual course again and raises it, so that it ends the
// program now, also inside its own handler.
void RaiseSignal(int signal);

}  // namespace Portable

#endif
