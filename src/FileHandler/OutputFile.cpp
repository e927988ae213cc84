#include "FileHandler/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

#include "FileHandler/DirectWrite.h"
#include "FileHandler/OutputBuffer.h"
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
            // The temporary file is made in the folder, and renamed there.
            if (int error = Portable::WritableAt(found.folder, ".")) return error;
            return Portable::RenameRefusalAt(found.folder, nullptr);
        }
        default: {
            const bool regular = found.status.kind == Portable::FileKind::Regular;
            if (found.kernelLink || !regular) {
                // Written where it stands.
                if (int error = Portable::WritableAt(found.folder, found.name, found.kernelLink)) return error;
                // Open writes an append-only file only at its end.
                Portable::Attributes attributes;
                if (regular && Portable::AttributesOf(found.file, attributes) == 0 && attributes.appendOnly)
                    return EPERM;
                return 0;
            }
            // Replaced by a rename.
            if (int error = Portable::ProtectedRegularAt(found.folder, found.status)) return error;
            if (int error = Portable::WritableAt(found.folder, found.name)) return error;
            if (int error = Portable::WritableAt(found.folder, ".")) return error;
            if (int error = Portable::ReplaceableAt(found.folder, found.status)) return error;
            return Portable::RenameRefusalAt(found.folder, &found.file);
        }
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

// Flushes `stream` into `buffer`: the error writing met so far (EIO for a
// stream that failed without one), and in `where` the temporary folder when
// holding there failed.
int Flushed(std::ostream& stream, const TOutputBuffer& buffer, std::string& where) {
    stream.flush();
    if (int error = buffer.Error()) {
        where = buffer.Where();
        return error;
    }
    return stream ? 0 : EIO;
}

// The system's text for `error`, with the temporary folder when it was met
// there.
std::string ReasonFor(int error, const std::string& where) {
    std::string reason = Describe(error);
    if (!where.empty()) reason += " in the temporary folder " + where;
    return reason;
}

}  // namespace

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
            // A new name gets what a plain create gives it (the umask, or
            // the folder's default ACL); a file that replaces another is
            // private until it takes over the old one's owner, ACL and mode.
            if (int error = Portable::MakeTempFileAt(folder_, pattern, fd_, exists ? 0600 : 0666)) {
                Fail(error);
                return;
            }
            registration_ = Register(folder_.Get(), pattern);
        }
        temp_ = pattern;
        if (exists) {
            old_ = std::move(found.file);
            oldStatus_ = found.status;
        }
    }
    // What is written directly cannot be taken back: it is held until the
    // run has written everything. The null device takes it all at once.
    if (direct_ && !Portable::IsNullDevice(fd_)) {
        buffer_ = std::make_unique<TOutputBuffer>();
    } else {
        buffer_ = std::make_unique<TOutputBuffer>(fd_);
    }
    stream_.rdbuf(buffer_.get());
    open_ = true;
}

TOutputFile::~TOutputFile() { Abandon(); }

void TOutputFile::Fail(int error, const std::string& where) {
    reason_ = ReasonFor(error, where);
    Last() = {target_, reason_};
}

bool TOutputFile::Finish() {
    if (!open_ || done_) return false;
    if (finished_) return true;
    std::string where;
    int error = Flushed(stream_, *buffer_, where);
    if (!error && direct_) error = WriteHeld(*buffer_, fd_, inPlace_, where);
    // What the old file was to its owner, before the new one is made durable.
    if (!error && old_.IsOpen()) error = Portable::TakeOverAttributes(fd_, old_, oldStatus_);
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
    if (direct_ || placement_ != Placement::None) return true;
    // Exchanged, the old file stays under the temporary name until the run
    // settles, so that the rename can be taken back.
    Placement placement = Placement::Exchanged;
    int error = Portable::ExchangeAt(folder_, temp_, name_);
    if (error == ENOENT) {
        // No old file to keep, unless one is made meanwhile.
        placement = Placement::Free;
        error = Portable::RenameNewAt(folder_, temp_, name_);
        if (error == EEXIST) {
            placement = Placement::Exchanged;
            error = Portable::ExchangeAt(folder_, temp_, name_);
        }
    }
    if (error == EINVAL) {
        // A file system that cannot exchange: a rename that cannot be
        // taken back.
        placement = Placement::Final;
        error = Portable::RenameAt(folder_, temp_, name_);
    }
    if (error == 0) {
        placement_ = placement;
        return true;
    }
    Fail(error);
    Abandon();
    return false;
}

void TOutputFile::Retract() {
    if (done_) return;
    int error = 0;
    if (placement_ == Placement::Exchanged) {
        error = Portable::ExchangeAt(folder_, temp_, name_);
    } else if (placement_ == Placement::Free) {
        error = Portable::RenameNewAt(folder_, name_, temp_);
    } else {
        return;
    }
    // Put back, the new file is the temporary one again.
    if (error == 0) placement_ = Placement::None;
}

void TOutputFile::Settle() {
    if (done_) return;
    done_ = true;
    if (direct_ || placement_ == Placement::None) return;
    // What the result replaced.
    if (placement_ == Placement::Exchanged) Portable::RemoveAt(folder_, temp_);
    Unregister(registration_);
    registration_ = nullptr;
    // The rename itself lasts once the folder is synced.
    Portable::SyncFolderAt(folder_);
}

bool TOutputFile::Commit() {
    if (!Finish() || !Publish()) return false;
    Settle();
    return true;
}

void TOutputFile::Abandon() {
    if (done_) return;
    // A result in place is taken back first; one that cannot be stays.
    Retract();
    if (placement_ != Placement::None) {
        Settle();
        return;
    }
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

// ------------------------------------------------------------ stream output

namespace {

// A result into a stream the program was given. It is held as any direct
// output, and written out when the run's outputs are finished: the
// process's standard output through its descriptor (a regular file behind
// it made sure to take it all first), any other stream as it is.
class TStreamOutput : public TOutput {
public:
    TStreamOutput(std::ostream& sink, std::string what) : sink_(sink), what_(std::move(what)), stream_(nullptr) {
        TOutputFile::InstallSignalHandlers();
        if (&sink_ == &std::cout) {
            if (int error = Portable::DuplicateToWrite(1, fd_)) {
                Fail(error);
                return;
            }
        }
        if (fd_ >= 0 && Portable::IsNullDevice(fd_)) {
            buffer_ = std::make_unique<TOutputBuffer>(fd_);
        } else {
            buffer_ = std::make_unique<TOutputBuffer>();
        }
        stream_.rdbuf(buffer_.get());
        open_ = true;
    }
    ~TStreamOutput() override { Abandon(); }
    TStreamOutput(const TStreamOutput&) = delete;
    TStreamOutput& operator=(const TStreamOutput&) = delete;

    bool IsOpen() const override { return open_; }
    std::ostream& Stream() override { return stream_; }
    const std::string& Target() const override { return what_; }
    bool IsDirect() const override { return true; }
    const std::string& Reason() const override { return reason_; }
    TException CreateError() const override { return WriteError(); }
    TException WriteError() const override { return TException(WithReason("Unable to write " + what_, reason_)); }

    bool Finish() override {
        if (!open_ || done_) return false;
        if (finished_) return true;
        std::string where;
        int error = Flushed(stream_, *buffer_, where);
        if (!error && fd_ >= 0) {
            // After what the program wrote there itself.
            std::cout.flush();
            error = WriteHeld(*buffer_, fd_, false, where);
        } else if (!error) {
            bool refused = false;
            const bool written = buffer_->Release([&](const char* data, std::size_t size) {
                sink_.write(data, static_cast<std::streamsize>(size));
                refused = !sink_;
                return refused ? EIO : 0;
            });
            sink_.flush();
            if (refused || (written && !sink_)) {
                // A stream tells no reason.
                reason_.clear();
                Abandon();
                return false;
            }
            if (!written) {
                error = buffer_->Error();
                where = buffer_->Where();
            }
        }
        if (error) {
            Fail(error, where);
            Abandon();
            return false;
        }
        Close();
        finished_ = true;
        return true;
    }
    bool Publish() override { return finished_ && !done_; }
    void Retract() override {}
    void Settle() override { Abandon(); }
    void Abandon() override {
        done_ = true;
        Close();
    }

private:
    void Fail(int error, const std::string& where = std::string()) { reason_ = ReasonFor(error, where); }
    void Close() {
        if (fd_ >= 0) Portable::CloseFile(fd_);
        fd_ = -1;
    }

    std::ostream& sink_;
    std::string what_;
    std::unique_ptr<TOutputBuffer> buffer_;
    std::ostream stream_;
    std::string reason_;
    int fd_ = -1;  // a copy of the standard output's descriptor
    bool open_ = false;
    bool finished_ = false;
    bool done_ = false;
};

}  // namespace

// ------------------------------------------------------------- TOutputGroup

TOutputGroup::TOutputGroup() = default;

TOutputGroup::~TOutputGroup() = default;

TOutputFile& TOutputGroup::Add(std::string target) {
    auto file = std::make_unique<TOutputFile>(std::move(target));
    TOutputFile& added = *file;
    outputs_.push_back(std::move(file));
    return added;
}

TOutput& TOutputGroup::AddStream(std::ostream& sink, std::string what) {
    outputs_.push_back(std::make_unique<TStreamOutput>(sink, std::move(what)));
    return *outputs_.back();
}

bool TOutputGroup::Commit() {
    failed_ = nullptr;
    // The temporary files first, in the order of the outputs (one that could
    // not be opened fails there), then what is written directly, which
    // cannot be taken back, once everything else is complete.
    const auto finish = [&](bool direct) {
        for (auto& output : outputs_) {
            if (failed_) break;
            if (output->IsOpen() && output->IsDirect() != direct) continue;
            if (!output->Finish()) failed_ = output.get();
        }
        if (failed_) {
            for (auto& output : outputs_) output->Abandon();
        }
        return !failed_;
    };
    if (!finish(false)) return false;
    // A signal ends the run before the last byte into a stream, or after the
    // last rename: the results of one run are never split. (It comes in
    // while a stream waits for its reader.) A rename that fails has the
    // ones before it taken back.
    Portable::EndingSignalsHeld held;
    if (!finish(true)) return false;
    std::size_t placed = 0;
    for (; placed < outputs_.size(); ++placed) {
        if (!outputs_[placed]->Publish()) {
            failed_ = outputs_[placed].get();
            break;
        }
    }
    if (failed_) {
        for (std::size_t i = placed; i-- > 0;) outputs_[i]->Retract();
        for (auto& output : outputs_) output->Abandon();
        return false;
    }
    for (auto& output : outputs_) output->Settle();
    return true;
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
        if (refusal != EACCES && refusal != EPERM && refusal != EBADF && refusal != EBUSY) refusal = 0;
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
