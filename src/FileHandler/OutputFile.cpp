#include "FileHandler/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// ------------------------------------------------- registry of temporary files
//
// The signal handler may run at any moment, so it only walks nodes that are
// never freed and reads paths copied in before the node was marked live;
// unlink() is async-signal-safe. Nodes are reused for later files.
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

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTempFiles(int signal) {
    int saved = errno;
    for (TempNode* n = tempHead.load(); n; n = n->next) {
        if (n->live.load()) unlink(n->path);
    }
    errno = saved;
    // The handler was installed to reset itself: the signal now takes its
    // usual course and the program ends with that signal's status.
    raise(signal);
}

// Blocks the handled signals while a temporary file is made and registered,
// so that none can come between the two.
class BlockSignals {
public:
    BlockSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kSignals) sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~BlockSignals() { sigprocmask(SIG_SETMASK, &old, nullptr); }

private:
    sigset_t old;
};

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

// The file a target names: symbolic links followed (also one that points
// nowhere yet). False, with errno, for a loop of links.
bool Resolve(const std::string& target, std::string& resolved) {
    resolved = target;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        ssize_t n = readlink(resolved.c_str(), link.data(), link.size());
        if (n < 0) return true;  // let the open report it
        link.resize(static_cast<std::size_t>(n));
        // The kernel's own links (/dev/stdout -> /proc/self/fd/1) name open
        // files, not paths to replace.
        if (link.compare(0, 6, "/proc/") == 0 || link.compare(0, 8, "/dev/fd/") == 0) return true;
        resolved = (link.empty() || link[0] == '/') ? link : DirName(resolved) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// The longest file name the folder takes; 0 when it cannot be asked (a
// folder that does not exist).
long NameLimit(const std::string& dir) {
    long limit = pathconf(dir.c_str(), _PC_NAME_MAX);
    return limit > 0 ? limit : 0;
}

// Whether a file of this name can be renamed into place: a run with several
// outputs learns it before it replaces any of them. 0 when it can (as far as
// names tell), else the error number the rename would give.
int Unnameable(const std::string& file) {
    if (file.size() >= PATH_MAX) return ENAMETOOLONG;
    const long limit = NameLimit(DirName(file));
    if (limit > 0 && BaseName(file).size() > static_cast<std::size_t>(limit)) return ENAMETOOLONG;
    return 0;
}

// A file name for the temporary file that fits the folder's name limit.
std::string TempPattern(const std::string& file) {
    const std::string dir = DirName(file);
    long limit = NameLimit(dir);
    if (limit <= 0) limit = NAME_MAX;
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

// Writes to a file descriptor and keeps the first error's number.
class TOutputFile::Buffer : public std::streambuf {
public:
    explicit Buffer(int fd) : fd_(fd), space_(1 << 16) { setp(space_.data(), space_.data() + space_.size()); }
    int Error() const { return error_; }
    bool Drain() {
        if (error_) return false;
        const char* p = pbase();
        std::size_t left = static_cast<std::size_t>(pptr() - pbase());
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                return false;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        setp(space_.data(), space_.data() + space_.size());
        return true;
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
    int error_ = 0;
    std::vector<char> space_;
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
    if (!Resolve(target_, file_)) {
        Fail(errno);
        return;
    }
    struct stat st;
    const bool exists = stat(file_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        Fail(EISDIR);
        return;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe is written as it is.
        fd_ = open(file_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) {
            Fail(errno);
            return;
        }
        direct_ = true;
        path_ = file_;
    } else {
        if (int error = Unnameable(file_)) {
            Fail(error);
            return;
        }
        std::string pattern = TempPattern(file_);
        {
            BlockSignals block;
            fd_ = mkostemp(pattern.data(), O_CLOEXEC);
            if (fd_ < 0) {
                Fail(errno);
                return;
            }
            registration_ = Register(pattern);
        }
        path_ = pattern;
        // mkstemp makes the file private; give it the mode the target has, or
        // the one a plain create would.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, exists ? (st.st_mode & 07777) : (0666 & ~mask));
    }
    buffer_ = std::make_unique<Buffer>(fd_);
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
    // Durable before it replaces anything; a device need not sync.
    if (!error && !direct_ && fsync(fd_) != 0) error = errno;
    if (close(fd_) != 0 && !error) error = errno;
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
        if (std::rename(path_.c_str(), file_.c_str()) != 0) {
            Fail(errno);
            Abandon();
            return false;
        }
        Unregister(registration_);
        registration_ = nullptr;
        // The rename itself lasts once the folder is synced.
        int dir = open(DirName(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
    }
    done_ = true;
    return true;
}

bool TOutputFile::Commit() { return Finish() && Publish(); }

void TOutputFile::Abandon() {
    if (done_) return;
    done_ = true;
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!direct_ && registration_) {
        unlink(path_.c_str());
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
        for (int s : kSignals) {
            struct sigaction old;
            if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
            struct sigaction action;
            std::memset(&action, 0, sizeof action);
            action.sa_handler = RemoveTempFiles;
            sigemptyset(&action.sa_mask);
            for (int other : kSignals) sigaddset(&action.sa_mask, other);
            // Reset to the default and deliverable at once, so the raise in
            // the handler ends the program.
            action.sa_flags = SA_RESETHAND | SA_NODEFER;
            sigaction(s, &action, nullptr);
        }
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
    for (auto& f : files_) {
        if (!f->Finish()) {
            failed_ = f.get();
            break;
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
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;  // when it does not exist yet

    bool operator==(const Place& other) const {
        return known && other.known && exists == other.exists && dev == other.dev && ino == other.ino &&
               name == other.name;
    }
};

Place Locate(const std::string& file, bool toBeMade) {
    Place place;
    std::string resolved;
    if (file.empty() || !Resolve(file, resolved)) return place;
    struct stat st;
    // A link Resolve stopped at is the kernel's own (/dev/stdout): an open
    // file, never a path to replace.
    if (lstat(resolved.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return place;
    if (stat(resolved.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return place;
        place.exists = true;
    } else {
        const std::string name = BaseName(resolved);
        if (!toBeMade || errno != ENOENT || name.empty() || stat(DirName(resolved).c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode))
            return place;
        place.name = name;
    }
    place.known = true;
    place.dev = st.st_dev;
    place.ino = st.st_ino;
    return place;
}

std::string Capitalised(std::string role) {
    if (!role.empty() && role[0] >= 'a' && role[0] <= 'z') role[0] = static_cast<char>(role[0] - 'a' + 'A');
    return role;
}

}  // namespace

TFileRoles& TFileRoles::Input(const std::string& file, const std::string& role) {
    inputs_.push_back({file, role, std::string()});
    return *this;
}

TFileRoles& TFileRoles::Result(const std::string& file, const std::string& role, const std::string& replaces) {
    results_.push_back({file, role, replaces});
    return *this;
}

void TFileRoles::Check() const {
    std::vector<Place> inputs;
    for (const Entry& input : inputs_) inputs.push_back(Locate(input.file, false));
    std::vector<Place> results;
    for (const Entry& result : results_) {
        const Place place = Locate(result.file, true);
        auto refuse = [&](const Entry& other) {
            throw TException(Capitalised(result.role) + " " + result.file + " is also the " + other.role);
        };
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (place == inputs[i] && (result.replaces.empty() || inputs_[i].role != result.replaces))
                refuse(inputs_[i]);
        }
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (place == results[i]) refuse(results_[i]);
        }
        results.push_back(place);
    }
}
