// The operating system's services the toolbox uses, each behind one small
// function, and the arithmetic that must not overflow: the rest of the
// toolbox calls no system interface and no compiler built-in directly.
//
// Functions that can fail answer the system's error number (errno), 0 when
// they succeeded, and leave errno as the call left it.
#ifndef PORTABLE_SYSTEM_H
#define PORTABLE_SYSTEM_H

#include <cstddef>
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
    int error = 0;       // why it is None
    long size = 0;       // bytes; of a link, the length of its text
    unsigned mode = 0;   // the permission bits
    unsigned owner = 0;  // the user who owns it
    unsigned group = 0;  // the group it belongs to
    FileId id;
};

// The file `path` leads to, symbolic links followed.
FileStatus StatusOf(const std::string& path);
// The file the process's open `descriptor` holds; None (EBADF) when it is
// not open.
FileStatus StatusOfDescriptor(int descriptor);

// The longest file name `folder` takes; 0 when it cannot be asked (a folder
// that does not exist).
long NameLimit(const std::string& folder);
// The name limit to assume when a folder cannot be asked.
long DefaultNameLimit();

// ------------------------------------------------------- writing a file out

// Writes all `size` bytes (a write an interruption cut short goes on).
int WriteAll(int fd, const char* data, std::size_t size);
// The same into a pipe, socket, terminal or device, for a caller that holds
// the ending signals: it writes only as much as there is room for, and lets
// the signals in only while it waits for more room, so that a reader that
// stops reading cannot keep the program from ending, and a signal ends it
// between two writes, never after the last one.
int WriteAllLettingSignalsWait(int fd, const char* data, std::size_t size);
// 0 when the process's own `descriptor` is open for writing; EBADF when it
// is not open, or open for reading only.
int WritableDescriptor(int descriptor);
// A copy of the process's own open `descriptor` to write through, so that
// closing the copy leaves the original open and where it writes (its offset,
// an append) as it was; EBADF when `descriptor` is not open for writing.
int DuplicateToWrite(int descriptor, int& fd);
// The mode a plain create would give a new file (the process's umask
// applied to 0666).
unsigned CreationMode();
// Makes what was written to `fd` durable.
int SyncFile(int fd);
int CloseFile(int fd);

// Whether `fd` is open on a regular file, whose old text a write can lose,
// or on the null device, which needs nothing held for it.
bool IsRegularFile(int fd);
bool IsNullDevice(int fd);
// Makes sure that `size` bytes written to the regular file `fd` fit, before
// any is written: from its start (`fromStart`), or where `fd` writes (its
// end when it appends). Space is reserved on the device, and the process's
// file size limit asked; EFBIG or ENOSPC (or the quota's EDQUOT) when the
// bytes would not fit, and nothing is changed then.
int ReserveSpace(int fd, unsigned long long size, bool fromStart);
// Cuts the regular file `fd` to `size` bytes.
int TruncateTo(int fd, unsigned long long size);
// Opens a new file without a name for reading and writing in the system's
// temporary folder (TMPDIR, else /tmp), gone once closed; `folder` is told
// which folder that is.
int MakeUnnamedTempFile(int& fd, std::string& folder);
// Reads up to `size` bytes from `offset`; `read` is told how many (0 at the
// end).
int ReadAt(int fd, char* data, std::size_t size, unsigned long long offset, std::size_t& read);

// ------------------------------------------------------------------ signals
//
// The ending signals: every signal a process can catch whose usual course
// ends it (an interrupt, a termination, a hang-up, a quit, an alarm, a
// user's signal, a limit reached, the real-time signals...), except those
// that report a failed write (a closed pipe, the file size limit), which
// IgnoreWriteSignals turns into the write's own error.

// Installs, for each ending signal the program was not started with
// ignored, a handler that calls `cleanup` with the signal's number and then
// ends the program as the signal would. While the handler runs, all ending
// signals wait, the one it handles too: a second one sent at once (as
// `timeout` and a closing terminal do) cannot end the program before the
// handler is done. A fault of the program itself (a bad address, a bad
// instruction) is handed on, after `cleanup`, to whatever handled it before
// (the system, or a checker such as a sanitizer).
void OnEndingSignals(void (*cleanup)(int signal));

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

// A write into a pipe that no reader holds any more fails with EPIPE, and a
// write past the process's file size limit with EFBIG, as any failed write
// does, instead of ending the program unannounced.
void IgnoreWriteSignals();

// For signal handlers (async-signal-safe): gives `signal` its usual course
// again and raises it, so that it ends the program now, also inside its own
// handler.
void RaiseSignal(int signal);

}  // namespace Portable

#endif
