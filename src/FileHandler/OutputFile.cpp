#include "FileHandler/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <streambuf>
#include <vector>

#include "Portable/System.h"

namespace {

// ------------------------------------------------- registry of temporary files
//
// The signal handler may run at any moment, so it only walks nodes that are
// never freed and reads paths copied in before the node was marked live,
// and removes files with an async-signal-safe call. Nodes are reused for
// later files.
struct TempNode {
    char* path = nullptr;
    std::size_t capacity = 0;
    std::atomic<bool> live{false};
    TempNode* next = nullptr;
};

std::atomic<TempNode*> tempHead{nullptr};

TempNode* Register(const std::string& path) {
    TempNode* node = nullptr;
    for (TempNode* n = tempHead.load(); n; n = n->next) {
        if (!n->live.load() && n->capacity > path.size()) {
            node = n;
            break;
        }
    }
    if (!node) {
        node = new TempNode;  // lives as long as the program
        node->capacity = path.size() + 1;
        node->path = new char[node->capacity];
        node->path[0] = '\0';
        node->next = tempHead.load();
        tempHead.store(node);
    }
    std::memcpy(node->path, path.c_str(), path.size() + 1);
    node->live.store(true);
    return node;
}

void Unregister(void* registration) {
    if (registration) static_cast<TempNode*>(registration)->live.store(false);
}

extern "C" void RemoveTempFiles(int signal) {
    int saved = errno;
    for (TempNode* n = tempHead.load(); n; n = n->next) {
        if (n->live.load()) Portable::RemoveFileInHandler(n->path);
    }
    errno = saved;
    // The handler was installed to reset itself: the signal now takes its
    // usual course and the program ends with that signal's status.
    Portable::RaiseSignal(signal);
}

std::string Describe(int error) { return std::strerror(error); }

std::string DirName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

// The descriptor of this process that a name stands for, when the folder it
// names an entry of is the process's own descriptor folder, however the name
// leads there (/dev/fd/1, /dev/fd//1, /proc/self/./fd/1, a link to /dev/fd);
// -1 for any other name.
int OwnDescriptor(const std::string& path) {
    const int number = DescriptorNumber(BaseName(path));
    if (number < 0 || !Portable::IsOwnDescriptorFolder(DirName(path))) return -1;
    return number;
}

// Where a target leads.
struct Resolved {
    std::string file;     // the target with its links followed
    int descriptor = -1;  // the process's own descriptor it names, or -1
    bool kernel = false;  // `file` is a link of /proc, opened as it is
};

// The file a target names: symbolic links followed (also one that points
// nowhere yet). The kernel's descriptor links (/dev/fd/3, /proc/self/fd/1,
// and /dev/stdout through them) name files the process has open, not paths
// to replace: `descriptor` tells which. Any other link of /proc (another
// process's descriptor, its working folder) is not followed by its text,
// which may name no such file ("x (deleted)", "pipe:[7]"): the kernel opens
// it. False, with errno, for a loop of links.
bool Resolve(const std::string& target, Resolved& resolved) {
    resolved = Resolved{target};
    for (int hops = 0; hops < 40; ++hops) {
        resolved.descriptor = OwnDescriptor(resolved.file);
        if (resolved.descriptor >= 0) return true;
        // Not a link, or one that cannot be read: let the open report it.
        const std::optional<std::string> text = Portable::LinkText(resolved.file);
        if (!text) return true;
        if (Portable::IsProcessFolder(DirName(resolved.file))) {
            resolved.kernel = true;
            return true;
        }
        const std::string& link = *text;
        resolved.file = (link.empty() || link[0] == '/') ? link : DirName(resolved.file) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// Whether a file of this name can be renamed into place: a run with several
// outputs learns it before it replaces any of them. 0 when it can (as far as
// names tell), else the error number the rename would give.
int Unnameable(const std::string& file) {
    if (file.size() >= static_cast<std::size_t>(Portable::PathLimit())) return ENAMETOOLONG;
    const long limit = Portable::NameLimit(DirName(file));
    if (limit > 0 && BaseName(file).size() > static_cast<std::size_t>(limit)) return ENAMETOOLONG;
    return 0;
}

// A file name for the temporary file that fits the folder's name limit.
std::string TempPattern(const std::string& file) {
    const std::string dir = DirName(file);
    long limit = Portable::NameLimit(dir);
    if (limit <= 0) limit = Portable::DefaultNameLimit();
    const std::string suffix = ".tmpXXXXXX";
    std::string base = BaseName(file);
    const std::size_t room = static_cast<std::size_t>(limit) - suffix.size();
    if (base.size() > room) base.resize(room);
    std::string prefix;
    if (file.find('/') != std::string::npos) prefix = dir == "/" ? dir : dir + "/";
    return prefix + base + suffix;
}

// The last failure of an output, for the static messages of callers that
// only learn that writing failed.
struct LastFailure {
    std::string target;
    std::string reason;
};

LastFailure& Last() {
    static LastFailure last;
    return last;
}

std::string WithReason(std::string message, const std::string& reason) {
    if (!reason.empty()) message += ": " + reason;
    return message;
}

}  // namespace

// ------------------------------------------------------------------ Buffer

// Writes to a file descriptor and keeps the first error's number. While it
// holds, what it is given is kept in memory instead, until Release writes it
// all.
class TOutputFile::Buffer : public std::streambuf {
public:
    Buffer(int fd, bool hold) : fd_(fd), hold_(hold), space_(1 << 16) {
        setp(space_.data(), space_.data() + space_.size());
    }
    int Error() const { return error_; }
    bool Drain() {
        if (error_) return false;
        const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
        if (hold_) {
            held_.append(pbase(), size);
        } else if (int error = Portable::WriteAll(fd_, pbase(), size)) {
            error_ = error;
            return false;
        }
        setp(space_.data(), space_.data() + space_.size());
        return true;
    }
    // Writes what was held, and from then on writes at once.
    bool Release() {
        if (!Drain()) return false;
        hold_ = false;
        if (int error = Portable::WriteAll(fd_, held_.data(), held_.size())) error_ = error;
        std::string().swap(held_);
        return !error_;
    }

protected:
    int_type overflow(int_type c) override {
        if (!Drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    int fd_;
    bool hold_;
    int error_ = 0;
    std::vector<char> space_;
    std::string held_;
};

// -------------------------------------------------------------- TOutputFile

TOutputFile::TOutputFile(std::string target) : target_(std::move(target)), stream_(nullptr) {
    InstallSignalHandlers();
    // An empty name would make the temporary file in the current folder and
    // fail only at the rename.
    if (target_.empty()) {
        Fail(ENOENT);
        return;
    }
    Resolved resolved;
    if (!Resolve(target_, resolved)) {
        Fail(errno);
        return;
    }
    file_ = resolved.file;
    const Portable::FileStatus status = Portable::StatusOf(file_);
    const bool exists = status.kind != Portable::FileKind::None;
    if (resolved.descriptor >= 0) {
        // A file the process has open is written through the descriptor it
        // holds, never opened again: reopening would empty what a shell
        // opened for appending (">>"), and cannot open a socket.
        if (int error = Portable::DuplicateToWrite(resolved.descriptor, fd_)) {
            Fail(error);
            return;
        }
        direct_ = true;
        path_ = file_;
    } else if (status.kind == Portable::FileKind::Folder) {
        Fail(EISDIR);
        return;
    } else if (resolved.kernel || (exists && status.kind != Portable::FileKind::Regular)) {
        // A device or a pipe is written as it is, and so is what another
        // process holds, where it stands.
        if (int error = Portable::OpenToWrite(file_, fd_)) {
            Fail(error);
            return;
        }
        // A file held elsewhere keeps what it holds until the result is
        // there to take its place.
        empty_ = true;
        direct_ = true;
        path_ = file_;
    } else {
        if (int error = Unnameable(file_)) {
            Fail(error);
            return;
        }
        std::string pattern = TempPattern(file_);
        {
            // No signal may come between making the file and registering it.
            Portable::EndingSignalsHeld held;
            if (int error = Portable::MakeTempFile(pattern, fd_)) {
                Fail(error);
                return;
            }
            registration_ = Register(pattern);
        }
        path_ = pattern;
        // The temporary file is made private; give it the mode the target
        // has, or the one a plain create would.
        Portable::SetMode(fd_, exists ? status.mode : Portable::CreationMode());
    }
    // What is written directly cannot be taken back: it is held until the
    // run has written everything.
    buffer_ = std::make_unique<Buffer>(fd_, direct_);
    stream_.rdbuf(buffer_.get());
    open_ = true;
}

TOutputFile::~TOutputFile() {
    if (!done_) Abandon();
}

void TOutputFile::Fail(int error) {
    reason_ = Describe(error);
    Last() = {target_, reason_};
}

bool TOutputFile::Finish() {
    if (!open_ || done_) return false;
    if (finished_) return true;
    stream_.flush();
    int error = buffer_->Error();
    if (!error && !stream_) error = EIO;
    if (!error && empty_) error = Portable::EmptyFile(fd_);
    if (!error && !buffer_->Release()) error = buffer_->Error();
    // Durable before it replaces anything; a device need not sync.
    if (!error && !direct_) error = Portable::SyncFile(fd_);
    if (int closing = Portable::CloseFile(fd_); closing && !error) error = closing;
    fd_ = -1;
    if (error) {
        Fail(error);
        Abandon();
        return false;
    }
    finished_ = true;
    return true;
}

bool TOutputFile::Publish() {
    if (!finished_ || done_) return false;
    if (!direct_) {
        if (int error = Portable::Rename(path_, file_)) {
            Fail(error);
            Abandon();
            return false;
        }
        Unregister(registration_);
        registration_ = nullptr;
        // The rename itself lasts once the folder is synced.
        Portable::SyncFolder(DirName(path_));
    }
    done_ = true;
    return true;
}

bool TOutputFile::Commit() { return Finish() && Publish(); }

void TOutputFile::Abandon() {
    if (done_) return;
    done_ = true;
    if (fd_ >= 0) {
        Portable::CloseFile(fd_);
        fd_ = -1;
    }
    if (!direct_ && registration_) {
        Portable::RemoveFile(path_);
        Unregister(registration_);
        registration_ = nullptr;
    }
}

TException TOutputFile::CannotCreate(const std::string& file) {
    return CannotCreate(file, Last().target == file ? Last().reason : std::string());
}

TException TOutputFile::CannotWrite(const std::string& file) {
    return CannotWrite(file, Last().target == file ? Last().reason : std::string());
}

TException TOutputFile::CannotCreate(const std::string& file, const std::string& reason) {
    return TException(WithReason("Unable to create file " + file, reason));
}

TException TOutputFile::CannotWrite(const std::string& file, const std::string& reason) {
    return TException(WithReason("Unable to write file " + file, reason));
}

void TOutputFile::InstallSignalHandlers() {
    static const bool installed = [] {
        Portable::OnEndingSignals(RemoveTempFiles);
        // A reader that went away makes a write fail, and the run with it,
        // so that its temporary files are removed like any failed run's.
        Portable::IgnoreBrokenPipes();
        return true;
    }();
    (void)installed;
}

// ------------------------------------------------------------- TOutputGroup

TOutputFile& TOutputGroup::Add(std::string target) {
    files_.push_back(std::make_unique<TOutputFile>(std::move(target)));
    return *files_.back();
}

bool TOutputGroup::Commit() {
    failed_ = nullptr;
    // The temporary files first, in the order of the outputs (one that could
    // not be opened fails there), then what is written directly, which
    // cannot be taken back.
    for (bool direct : {false, true}) {
        for (auto& f : files_) {
            if (failed_) break;
            if (f->IsOpen() && f->IsDirect() != direct) continue;
            if (!f->Finish()) failed_ = f.get();
        }
    }
    if (failed_) {
        for (auto& f : files_) f->Abandon();
        return false;
    }
    for (auto& f : files_) {
        if (failed_) {
            f->Abandon();
        } else if (!f->Publish()) {
            failed_ = f.get();
        }
    }
    return !failed_;
}

void TOutputFile::Write(const std::string& target, const std::function<void(std::ostream& out)>& write) {
    Write(target, write, "Unable to create file ");
}

void TOutputFile::Write(const std::string& target, const std::function<void(std::ostream& out)>& write,
                        const std::string& opening) {
    TOutputFile file(target);
    if (!file.IsOpen()) throw file.OpenError(opening);
    write(file.Stream());
    if (!file.Commit()) throw file.WriteError();
}

TException TOutputFile::OpenError(const std::string& opening) const {
    return TException(WithReason(opening + target_, reason_));
}

// --------------------------------------------------------------- TFileRoles

namespace {

// Where a name leads: an existing regular file by its device and inode, a
// file still to be made by its folder's and its own name; nothing for what
// never counts as the same file.
struct Place {
    bool known = false;
    bool exists = false;
    int descriptor = -1;   // the process's own descriptor it is reached through
    bool inPlace = false;  // written where it stands, not replaced
    Portable::FileId id;   // of the file, or of the folder it is to be made in
    std::string name;      // when it does not exist yet

    bool operator==(const Place& other) const {
        return known && other.known && exists == other.exists && id == other.id && name == other.name;
    }
};

// How a run uses a file: only a result may be a file still to be made.
enum class FileUse { Read, Written };

Place Locate(const std::string& file, FileUse use) {
    Place place;
    Resolved resolved;
    if (file.empty() || !Resolve(file, resolved)) return place;
    // A descriptor link leads to the file the process has open, whatever
    // its name; a link of /proc to what the kernel opens.
    place.descriptor = resolved.descriptor;
    place.inPlace = resolved.descriptor >= 0 || resolved.kernel;
    Portable::FileStatus status = resolved.descriptor >= 0 ? Portable::StatusOfDescriptor(resolved.descriptor)
                                                           : Portable::StatusOf(resolved.file);
    if (status.kind != Portable::FileKind::None) {
        if (status.kind != Portable::FileKind::Regular) return place;
        place.exists = true;
    } else {
        const std::string name = BaseName(resolved.file);
        if (place.inPlace || use != FileUse::Written || status.error != ENOENT || name.empty()) return place;
        status = Portable::StatusOf(DirName(resolved.file));
        if (status.kind != Portable::FileKind::Folder) return place;
        place.name = name;
    }
    place.known = true;
    place.id = status.id;
    return place;
}

std::string Capitalised(std::string role) {
    if (!role.empty() && role[0] >= 'a' && role[0] <= 'z') role[0] = static_cast<char>(role[0] - 'a' + 'A');
    return role;
}

}  // namespace

TFileRoles& TFileRoles::Input(const std::string& file, const std::string& role) {
    inputs_.push_back({file, role, std::string(), std::string(), std::string()});
    return *this;
}

TFileRoles& TFileRoles::Result(const std::string& file, const std::string& role, const std::string& replaces,
                               const std::string& opening, const std::string& closing) {
    results_.push_back({file, role, replaces, opening, closing});
    return *this;
}

void TFileRoles::Check(Order order) const {
    std::vector<Place> inputs;
    for (const Entry& input : inputs_) {
        inputs.push_back(Locate(input.file, FileUse::Read));
        // Read after a result is made, an input named through a descriptor
        // the process does not hold would be read from the result, which
        // took its number. Read before, it fails as any unopenable input.
        const int descriptor = inputs.back().descriptor;
        if (order == Order::ResultsFirst && descriptor >= 0 &&
            Portable::StatusOfDescriptor(descriptor).kind == Portable::FileKind::None)
            throw TException(WithReason("Unable to open " + input.role + " " + input.file, Describe(EBADF)));
    }
    std::vector<Place> results;
    for (const Entry& result : results_) {
        const Place place = Locate(result.file, FileUse::Written);
        auto refuse = [&](const Entry& other) {
            throw TException(Capitalised(result.role) + " " + result.file + " is also the " + other.role);
        };
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // Written through a descriptor, a file is written where it is,
            // not replaced: not even the input it stands for may be it.
            if (place == inputs[i] && (result.replaces.empty() || inputs_[i].role != result.replaces || place.inPlace))
                refuse(inputs_[i]);
        }
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (place == results[i]) refuse(results_[i]);
        }
        // A descriptor the process does not hold for writing now is refused
        // before the run opens anything: the first file the run made would
        // take its number and be written twice.
        if (place.descriptor >= 0) {
            if (int error = Portable::WritableDescriptor(place.descriptor))
                throw TException(WithReason(result.opening + result.file + result.closing, Describe(error)));
        }
        results.push_back(place);
    }
}
