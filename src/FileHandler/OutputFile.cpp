#include "FileHandler/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <streambuf>
#include <vector>

#include "Portable/System.h"

namespace {

// ------------------------------------------------- registry of temporary files
//
// The signal handler may run at any moment, so it only walks nodes that are
// never freed and reads names copied in before the node was marked live,
// and removes files with an async-signal-safe call, from the folder the
// output holds open while the node is live. Nodes are reused for later
// files.
struct TempNode {
    char* name = nullptr;
    std::size_t capacity = 0;
    int folder = -1;
    std::atomic<bool> live{false};
    TempNode* next = nullptr;
};

std::atomic<TempNode*> tempHead{nullptr};

TempNode* Register(int folder, const std::string& name) {
    TempNode* node = nullptr;
    for (TempNode* n = tempHead.load(); n; n = n->next) {
        if (!n->live.load() && n->capacity > name.size()) {
            node = n;
            break;
        }
    }
    if (!node) {
        node = new TempNode;  // lives as long as the program
        node->capacity = name.size() + 1;
        node->name = new char[node->capacity];
        node->name[0] = '\0';
        node->next = tempHead.load();
        tempHead.store(node);
    }
    std::memcpy(node->name, name.c_str(), name.size() + 1);
    node->folder = folder;
    node->live.store(true);
    return node;
}

void Unregister(void* registration) {
    if (registration) static_cast<TempNode*>(registration)->live.store(false);
}

extern "C" void RemoveTempFiles(int) {
    for (TempNode* n = tempHead.load(); n; n = n->next) {
        if (n->live.load()) Portable::RemoveAtInHandler(n->folder, n->name);
    }
}

std::string Describe(int error) { return std::strerror(error); }

// A file name for the temporary file that fits the folder's name limit.
std::string TempPattern(const Portable::Handle& folder, const std::string& name) {
    long limit = Portable::NameLimitAt(folder);
    if (limit <= 0) limit = Portable::DefaultNameLimit();
    const std::string suffix = ".tmpXXXXXX";
    std::string base = name;
    const std::size_t room = static_cast<std::size_t>(limit) - suffix.size();
    if (base.size() > room) base.resize(room);
    return base + suffix;
}

// Why a result found as `found` may not be written, as open or the final
// rename would refuse it; 0 when it may.
int Refusal(const Portable::Found& found) {
    if (found.descriptor >= 0) return Portable::WritableDescriptor(found.descriptor);
    switch (found.status.kind) {
        case Portable::FileKind::Folder: return EISDIR;
        case Portable::FileKind::None: {
            const long limit = Portable::NameLimitAt(found.folder);
            if (limit > 0 && found.name.size() > static_cast<std::size_t>(limit)) return ENAMETOOLONG;
            // The temporary file is made in the folder.
            return Portable::WritableAt(found.folder, ".");
        }
        default:
            if (int error = Portable::WritableAt(found.folder, found.name, found.kernelLink)) return error;
            // Written where it stands, or replaced by a rename.
            if (found.kernelLink || found.status.kind != Portable::FileKind::Regular) return 0;
            if (int error = Portable::WritableAt(found.folder, ".")) return error;
            return Portable::ReplaceableAt(found.folder, found.status);
    }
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
// holds, what it is given is kept instead, in memory up to a bound and then
// in an unnamed temporary file, until Release writes it all.
class TOutputFile::Buffer : public std::streambuf {
public:
    // What is held in memory before the rest goes to a temporary file.
    static constexpr std::size_t kMemory = std::size_t(4) << 20;

    Buffer(int fd, bool hold) : fd_(fd), hold_(hold), space_(1 << 16) {
        setp(space_.data(), space_.data() + space_.size());
    }
    ~Buffer() {
        if (spill_ >= 0) Portable::CloseFile(spill_);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    int Error() const { return error_; }
    // The temporary folder, when holding there failed.
    const std::string& Where() const { return where_; }
    // Bytes held so far (after a Drain).
    unsigned long long Held() const { return spilled_ + held_.size(); }

    bool Drain() {
        if (error_) return false;
        const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
        if (!hold_) {
            if (int error = Portable::WriteAll(fd_, pbase(), size)) return Stop(error);
        } else if (held_.size() + size <= kMemory) {
            held_.append(pbase(), size);
        } else if (!Spill(pbase(), size)) {
            return false;
        }
        setp(space_.data(), space_.data() + space_.size());
        return true;
    }
    // Writes what was held, and from then on writes at once.
    bool Release() {
        if (!Drain()) return false;
        hold_ = false;
        if (spill_ >= 0) {
            std::vector<char> chunk(std::size_t(1) << 20);
            for (unsigned long long at = 0; at < spilled_;) {
                std::size_t got = 0;
                if (int error = Portable::ReadAt(spill_, chunk.data(), chunk.size(), at, got)) {
                    where_ = spillFolder_;
                    return Stop(error);
                }
                if (got == 0) {
                    where_ = spillFolder_;
                    return Stop(EIO);
                }
                if (int error = Portable::WriteAll(fd_, chunk.data(), got)) return Stop(error);
                at += got;
            }
            Portable::CloseFile(spill_);
            spill_ = -1;
        }
        if (int error = Portable::WriteAll(fd_, held_.data(), held_.size())) return Stop(error);
        std::string().swap(held_);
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
    bool Stop(int error) {
        error_ = error;
        return false;
    }
    // What memory holds, and `size` more, into the temporary file.
    bool Spill(const char* data, std::size_t size) {
        if (spill_ < 0) {
            if (int error = Portable::MakeUnnamedTempFile(spill_, spillFolder_)) {
                spill_ = -1;
                where_ = spillFolder_;
                return Stop(error);
            }
        }
        int error = Portable::WriteAll(spill_, held_.data(), held_.size());
        if (!error) error = Portable::WriteAll(spill_, data, size);
        if (error) {
            where_ = spillFolder_;
            return Stop(error);
        }
        spilled_ += held_.size() + size;
        held_.clear();
        return true;
    }

    int fd_;
    bool hold_;
    int error_ = 0;
    std::vector<char> space_;
    std::string held_;
    int spill_ = -1;
    unsigned long long spilled_ = 0;
    std::string spillFolder_;
    std::string where_;
};

// -------------------------------------------------------------- TOutputFile

TOutputFile::TOutputFile(std::string target) : target_(std::move(target)), stream_(nullptr) {
    InstallSignalHandlers();
    Portable::Found found;
    if (int error = Portable::Find(target_, Portable::LinkRule::Protected, found)) {
        Fail(error);
        return;
    }
    if (int error = Refusal(found)) {
        Fail(error);
        return;
    }
    folder_ = std::move(found.folder);
    name_ = found.name;
    const bool exists = found.status.kind != Portable::FileKind::None;
    if (found.descriptor >= 0) {
        // A file the process has open is written through the descriptor it
        // holds, never opened again: reopening would empty what a shell
        // opened for appending (">>"), and cannot open a socket.
        if (int error = Portable::DuplicateToWrite(found.descriptor, fd_)) {
            Fail(error);
            return;
        }
        direct_ = true;
    } else if (found.kernelLink || (exists && found.status.kind != Portable::FileKind::Regular)) {
        // A device or a pipe is written as it is, and so is what another
        // process holds, where it stands.
        if (int error = Portable::OpenToWriteAt(folder_, name_, fd_)) {
            Fail(error);
            return;
        }
        // A file held elsewhere keeps what it holds until the result is
        // there to take its place.
        inPlace_ = Portable::IsRegularFile(fd_);
        direct_ = true;
    } else {
        std::string pattern = TempPattern(folder_, name_);
        {
            // No signal may come between making the file and registering it.
            Portable::EndingSignalsHeld held;
            if (int error = Portable::MakeTempFileAt(folder_, pattern, fd_)) {
                Fail(error);
                return;
            }
            registration_ = Register(folder_.Get(), pattern);
        }
        temp_ = pattern;
        // The temporary file is made private; give it the mode the target
        // has, or the one a plain create would.
        Portable::SetMode(fd_, exists ? found.status.mode : Portable::CreationMode());
    }
    // What is written directly cannot be taken back: it is held until the
    // run has written everything. The null device takes it all at once.
    buffer_ = std::make_unique<Buffer>(fd_, direct_ && !Portable::IsNullDevice(fd_));
    stream_.rdbuf(buffer_.get());
    open_ = true;
}

TOutputFile::~TOutputFile() {
    if (!done_) Abandon();
}

void TOutputFile::Fail(int error, const std::string& where) {
    reason_ = Describe(error);
    if (!where.empty()) reason_ += " in the temporary folder " + where;
    Last() = {target_, reason_};
}

// Writes out what a direct output held; the error number, and in `where`
// the temporary folder when holding there failed. A regular file (through
// a descriptor, or where another process's descriptor leads) is first made
// sure to take it all, and is written with the ending signals held, so that
// it is never left part written: over its old text from its start, cut to
// the result's length after, or where the descriptor writes.
int TOutputFile::WriteDirect(std::string& where) {
    auto release = [&]() -> int {
        if (buffer_->Release()) return 0;
        where = buffer_->Where();
        return buffer_->Error();
    };
    if (!Portable::IsRegularFile(fd_)) return release();
    const unsigned long long size = buffer_->Held();
    if (int error = Portable::ReserveSpace(fd_, size, inPlace_)) return error;
    Portable::EndingSignalsHeld held;
    if (int error = release()) return error;
    return inPlace_ ? Portable::TruncateTo(fd_, size) : 0;
}

bool TOutputFile::Finish() {
    if (!open_ || done_) return false;
    if (finished_) return true;
    stream_.flush();
    std::string where;
    int error = buffer_->Error();
    if (error) where = buffer_->Where();
    if (!error && !stream_) error = EIO;
    if (!error && direct_) error = WriteDirect(where);
    // Durable before it replaces anything; a device need not sync.
    if (!error && !direct_) error = Portable::SyncFile(fd_);
    if (int closing = Portable::CloseFile(fd_); closing && !error) error = closing;
    fd_ = -1;
    if (error) {
        Fail(error, where);
        Abandon();
        return false;
    }
    finished_ = true;
    return true;
}

bool TOutputFile::Publish() {
    if (!finished_ || done_) return false;
    if (!direct_) {
        if (int error = Portable::RenameAt(folder_, temp_, name_)) {
            Fail(error);
            Abandon();
            return false;
        }
        Unregister(registration_);
        registration_ = nullptr;
        // The rename itself lasts once the folder is synced.
        Portable::SyncFolderAt(folder_);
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
        Portable::RemoveAt(folder_, temp_);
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
        // A reader that went away, or a file size limit reached, makes a
        // write fail, and the run with it, so that its temporary files are
        // removed like any failed run's.
        Portable::IgnoreWriteSignals();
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
    // A signal ends the run before the first rename or after the last: the
    // results of one run are never split.
    Portable::EndingSignalsHeld held;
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

// Where `file` leads, and for a result in `refusal` why it may not be
// written, as its output would refuse it (0 when it may, or when that is
// left to the output: a folder that does not exist, say).
Place Locate(const std::string& file, FileUse use, int& refusal) {
    Place place;
    refusal = 0;
    Portable::Found found;
    const int error =
        Portable::Find(file, use == FileUse::Written ? Portable::LinkRule::Protected : Portable::LinkRule::Any, found);
    if (error) {
        // A link the rule forbids, a folder that cannot be searched: what
        // open would say before anything is made.
        if (use == FileUse::Written && error == EACCES) refusal = error;
        return place;
    }
    if (use == FileUse::Written) {
        refusal = Refusal(found);
        // Left to the output, with the program's own words for it.
        if (refusal != EACCES && refusal != EPERM && refusal != EBADF) refusal = 0;
    }
    // A descriptor link leads to the file the process has open, whatever
    // its name; a link of /proc to what the kernel opens.
    place.descriptor = found.descriptor;
    place.inPlace = found.descriptor >= 0 || found.kernelLink;
    Portable::FileStatus status = found.descriptor >= 0 ? Portable::StatusOfDescriptor(found.descriptor) : found.status;
    if (status.kind != Portable::FileKind::None) {
        if (status.kind != Portable::FileKind::Regular) return place;
        place.exists = true;
    } else {
        if (place.inPlace || use != FileUse::Written || status.error != ENOENT) return place;
        status = Portable::StatusOfDescriptor(found.folder.Get());
        if (status.kind != Portable::FileKind::Folder) return place;
        place.name = found.name;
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
    int unused = 0;
    for (const Entry& input : inputs_) {
        inputs.push_back(Locate(input.file, FileUse::Read, unused));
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
        int refusal = 0;
        const Place place = Locate(result.file, FileUse::Written, refusal);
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
        // What the output would refuse when it is opened is refused before
        // the run reads or makes anything: a descriptor the process does not
        // hold for writing now (the first file the run made would take its
        // number and be written twice), a link planted in a shared folder,
        // a file the user may not write or replace.
        if (refusal) throw TException(WithReason(result.opening + result.file + result.closing, Describe(refusal)));
        results.push_back(place);
    }
}
