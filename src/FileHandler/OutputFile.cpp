#include "FileHandler/OutputFile.h"

#include <atomic>
#include <cassert>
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
// and removes files with async-signal-safe calls, from the folder the
// output holds open while the node is live, and only while the name is
// still the run's own file. Nodes are reused for later files.
struct TempNode {
    char* name = nullptr;
    std::size_t capacity = 0;
    int folder = -1;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::atomic<bool> live{false};
    TempNode* next = nullptr;
};

std::atomic<TempNode*> tempHead{nullptr};

TempNode* Register(int folder, const std::string& name, const Portable::FileId& file) {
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
    node->device = file.device;
    node->inode = file.inode;
    node->live.store(true);
    return node;
}

void Unregister(void* registration) {
    if (registration) static_cast<TempNode*>(registration)->live.store(false);
}

extern "C" void RemoveTempFiles(int) {
    for (TempNode* n = tempHead.load(); n; n = n->next) {
        if (n->live.load()) Portable::RemoveAtInHandler(n->folder, n->name, n->device, n->inode);
    }
}

std::string Describe(int error) { return std::strerror(error); }

// A stream result into the process's standard output is written through its
// descriptor, and so judged as a result named /dev/stdout.
bool IsStandardOutput(const std::ostream& sink) { return &sink == &std::cout; }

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

// What runs that succeeded left that the user must know, until the program
// reports it.
std::vector<std::string>& Leftovers() {
    static std::vector<std::string> leftovers;
    return leftovers;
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
    if (int error = Portable::Find(target_, Portable::LinkRule::Protected, found, Portable::Purpose::Write)) {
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
            own_ = Portable::StatusOfDescriptor(fd_).id;
            registration_ = Register(folder_.Get(), pattern, own_);
        }
        temp_ = pattern;
        judgedFree_ = !exists;
        if (exists) {
            judged_ = found.status.id;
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

void TOutputFile::Fail(int error, const std::string& where) { Fail(ReasonFor(error, where)); }

void TOutputFile::Fail(const std::string& reason) {
    reason_ = reason;
    Last() = {target_, reason_};
}

TException TOutputFile::WriteError() const {
    TException error = CannotWrite(target_, reason_);
    if (note_.empty()) return error;
    return TException(*error.Message() + "; " + note_);
}

std::string TOutputFile::Shown(const std::string& name) const {
    // Named as the user named the target where its folder is the one the
    // user's name leads to, through no link; else by the folder's path.
    const std::size_t slash = target_.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const Portable::FileStatus named = Portable::StatusOf(prefix.empty() ? std::string(".") : prefix);
    if (named.kind == Portable::FileKind::Folder && named.id == Portable::StatusOfDescriptor(folder_.Get()).id)
        return prefix + name;
    const std::string path = Portable::PathOf(folder_);
    if (path.empty()) return name;
    return path + (path.back() == '/' ? "" : "/") + name;
}

bool TOutputFile::Holds(const std::string& name, const Portable::FileId& file) const {
    Portable::Found now;
    return Portable::LookAt(folder_, name, now) == 0 && now.status.kind != Portable::FileKind::None &&
           now.status.id == file;
}

TOutputFile::Removal TOutputFile::RemoveHeld(const std::string& name, const Portable::FileId& file,
                                             std::string& why) const {
    Portable::Found now;
    if (int error = Portable::LookAt(folder_, name, now)) {
        why = Describe(error);
        return Removal::Failed;
    }
    if (now.status.kind == Portable::FileKind::None) return Removal::Done;
    if (now.status.id != file) return Removal::Other;
    // Someone who may rename entries in the folder can still swap the name
    // between this look and the removal; nobody else can.
    if (int error = Portable::RemoveAt(folder_, name); error && error != ENOENT) {
        why = Describe(error);
        return Removal::Failed;
    }
    return Removal::Done;
}

std::string TOutputFile::Whereabouts() const {
    std::vector<std::string> said;
    const bool resultThere = Holds(name_, own_);
    if (resultThere) {
        said.push_back(target_ + " is new");
    } else if (!Holds(temp_, own_)) {
        said.push_back("the result for " + target_ + " was moved elsewhere during the run");
    }
    bool oldInTemp = false;
    if (out_) {
        oldInTemp = Holds(temp_, *out_);
        if (oldInTemp) {
            said.push_back("its old text is in " + Shown(temp_));
        } else if (!Holds(name_, *out_)) {
            said.push_back("the old file of " + target_ + " was moved elsewhere during the run");
        }
    }
    Portable::Found temp;
    if (!oldInTemp && Portable::LookAt(folder_, temp_, temp) == 0 && temp.status.kind != Portable::FileKind::None &&
        temp.status.id != own_)
        said.push_back(Shown(temp_) + " holds a file the run did not make");
    std::string text;
    for (const std::string& each : said) text += (text.empty() ? "" : "; ") + each;
    return text;
}

void TOutputFile::Lose() {
    // Nothing the names hold now is touched: the run's own result alone is
    // removed from the temporary name, where it is still there.
    reason_ = "another file took its name during the run";
    Last() = {target_, reason_};
    note_ = Whereabouts();
    std::string why;
    if (!Holds(name_, own_)) RemoveHeld(temp_, own_, why);
    done_ = true;
    Unregister(registration_);
    registration_ = nullptr;
    Portable::SyncFolderAt(folder_);
    CloseResult();
}

void TOutputFile::CloseResult() {
    if (fd_ >= 0) Portable::CloseFile(fd_);
    fd_ = -1;
}

std::string TOutputFile::Judge() {
    Portable::Found now;
    if (int error = Portable::LookAt(folder_, name_, now)) return Describe(error);
    switch (now.status.kind) {
        case Portable::FileKind::Link:
            // A link planted meanwhile: the protected-links rule, and never
            // a result written elsewhere than where it was made.
            if (int error = Portable::ProtectedLinkAt(folder_, now.status)) return Describe(error);
            return "a symbolic link took its name during the run";
        case Portable::FileKind::Special: return "a device, pipe or socket took its name during the run";
        default:
            if (int error = Refusal(now)) return Describe(error);
            break;
    }
    const bool free = now.status.kind == Portable::FileKind::None;
    if (!free && (judgedFree_ || now.status.id != judged_)) {
        // Another file than the one the result was made to replace: the
        // result, through the descriptor held, keeps what that one is to
        // its owner.
        int error = Portable::TakeOverAttributes(fd_, now.file, now.status);
        if (!error) error = Portable::SyncFile(fd_);
        if (error) return Describe(error);
        old_ = std::move(now.file);
        oldStatus_ = now.status;
    }
    judgedFree_ = free;
    judged_ = now.status.id;
    return std::string();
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
    // A file written out is done with; a result to be put in place stays
    // open, so that it is known by what it is until the run settles.
    if (direct_) {
        if (int closing = Portable::CloseFile(fd_); closing && !error) error = closing;
        fd_ = -1;
    }
    if (error) {
        Fail(error, where);
        Abandon();
        return false;
    }
    finished_ = true;
    return true;
}

bool TOutputFile::Recheck() {
    if (!open_ || done_) return false;
    // Written through a descriptor already open: what it writes stays.
    if (direct_ || placement_ != Placement::None) return true;
    if (!finished_) return false;
    const std::string why = Judge();
    if (why.empty()) return true;
    Fail(why);
    Abandon();
    return false;
}

bool TOutputFile::Publish() {
    if (!finished_ || done_) return false;
    if (direct_ || placement_ != Placement::None) return true;
    // A name judged free is taken only while it is; a name judged to hold
    // a file is exchanged with the result, the old file then under the
    // temporary name until the run settles, so that the rename can be taken
    // back. After each step the names must hold what the run expects there:
    // the result, known by the descriptor held, and the file judged. A name
    // that changed since it was judged is judged again, a few times; one
    // that holds what the run cannot account for leaves everything as it
    // is.
    std::string why;
    for (int attempt = 0; attempt < 3 && why.empty(); ++attempt) {
        if (attempt > 0) {
            why = Judge();
            if (!why.empty()) break;
        }
        if (!Holds(temp_, own_)) {
            Lose();
            return false;
        }
        int error = 0;
        if (judgedFree_) {
            error = Portable::RenameNewAt(folder_, temp_, name_);
            if (error == 0) {
                placement_ = Placement::Free;
            } else if (error == EINVAL) {
                error = TakeFreeName();
            }
            if (error == 0) {
                if (Holds(name_, own_)) return true;
                Lose();
                return false;
            }
            if (error == EEXIST) continue;
        } else {
            error = Portable::ExchangeAt(folder_, temp_, name_);
            if (error == 0) {
                placement_ = Placement::Exchanged;
                Portable::Found out;
                if (!Holds(name_, own_) || Portable::LookAt(folder_, temp_, out) != 0 ||
                    out.status.kind == Portable::FileKind::None) {
                    Lose();
                    return false;
                }
                out_ = out.status.id;
                if (out.status.kind == Portable::FileKind::Regular && out.status.id == judged_) return true;
                // Another file took the name after it was judged: it goes
                // back, and is judged.
                if (!Retract()) {
                    if (!done_) Lose();
                    return false;
                }
                continue;
            }
            // The old file went: the name is judged again.
            if (error == ENOENT) continue;
            if (error == EINVAL) {
                // A file system that can neither exchange nor keep a name
                // from being taken: a rename that cannot be taken back,
                // of the file judged just before it.
                why = Judge();
                if (!why.empty()) break;
                if (judgedFree_) continue;
                if (!Holds(temp_, own_)) {
                    Lose();
                    return false;
                }
                error = Portable::RenameAt(folder_, temp_, name_);
                if (error == 0) {
                    placement_ = Placement::Final;
                    if (Holds(name_, own_)) return true;
                    Lose();
                    return false;
                }
            }
        }
        why = Describe(error);
    }
    Fail(why.empty() ? "its name was taken again and again during the run" : why);
    Abandon();
    return false;
}

int TOutputFile::TakeFreeName() {
    // Without a rename that keeps a name from being taken, a new name of
    // the result itself (a hard link), which no existing name takes; the
    // temporary name goes when the run settles.
    int error = Portable::LinkAt(fd_, folder_, name_);
    if (error == 0 || error == EEXIST) {
        if (error == 0) placement_ = Placement::Taken;
        return error;
    }
    // A file system without hard links: the name is claimed by an empty file
    // of the run's own, which the rename then replaces.
    Portable::FileId claim;
    if (int claiming = Portable::MakeEmptyAt(folder_, name_, claim)) return claiming;
    std::string why;
    if (!Holds(temp_, own_) || !Holds(name_, claim)) {
        RemoveHeld(name_, claim, why);
        return EEXIST;
    }
    error = Portable::RenameAt(folder_, temp_, name_);
    if (error) {
        RemoveHeld(name_, claim, why);
        return error;
    }
    placement_ = Placement::Taken;
    return 0;
}

bool TOutputFile::Retract() {
    if (done_) return false;
    int error = 0;
    if (placement_ == Placement::Exchanged) {
        // Only what the exchange left is exchanged back.
        if (!out_ || !Holds(name_, own_) || !Holds(temp_, *out_)) {
            Lose();
            return false;
        }
        error = Portable::ExchangeAt(folder_, temp_, name_);
        if (error == 0) {
            if (!Holds(name_, *out_) || !Holds(temp_, own_)) {
                Lose();
                return false;
            }
            out_.reset();
        }
    } else if (placement_ == Placement::Free) {
        if (!Holds(name_, own_)) {
            Lose();
            return false;
        }
        error = Portable::RenameNewAt(folder_, name_, temp_);
        if (error == 0 && !Holds(temp_, own_)) {
            Lose();
            return false;
        }
    } else if (placement_ == Placement::Taken) {
        // The name was free: the result's new name goes, while it is the
        // result's.
        std::string why;
        if (!Holds(name_, own_)) {
            Lose();
            return false;
        }
        if (RemoveHeld(name_, own_, why) != Removal::Done) return false;
    } else {
        return placement_ == Placement::None;
    }
    // Put back, the new file is the temporary one again.
    if (error == 0) placement_ = Placement::None;
    return error == 0;
}

void TOutputFile::Settle() {
    if (done_) return;
    done_ = true;
    if (direct_ || placement_ == Placement::None) {
        CloseResult();
        return;
    }
    // What the result replaced, now that every result of the run is in
    // place, and the result's temporary name where it still has one: each
    // removed only while its name holds it. What stays is told.
    std::string why;
    if (placement_ == Placement::Exchanged && out_) {
        switch (RemoveHeld(temp_, *out_, why)) {
            case Removal::Done: break;
            case Removal::Failed: note_ = target_ + " is new; its old text is in " + Shown(temp_) + ": " + why; break;
            case Removal::Other:
                note_ = "the old file of " + target_ + " was moved elsewhere during the run; " + Shown(temp_) +
                        " holds a file the run did not make";
                break;
        }
    } else if (placement_ == Placement::Taken) {
        switch (RemoveHeld(temp_, own_, why)) {
            case Removal::Done: break;
            case Removal::Failed: note_ = "the temporary file " + Shown(temp_) + " is left: " + why; break;
            case Removal::Other: note_ = Shown(temp_) + " holds a file the run did not make"; break;
        }
    }
    if (!note_.empty()) Leftovers().push_back(note_);
    Unregister(registration_);
    registration_ = nullptr;
    // The rename itself lasts once the folder is synced.
    Portable::SyncFolderAt(folder_);
    CloseResult();
}

bool TOutputFile::Commit() {
    // In a group's order: a temporary file complete and its target judged
    // again; then, with the ending signals held, what is written directly
    // goes out and the result is put in place.
    if (!direct_ && !Finish()) return false;
    if (!Recheck()) return false;
    Portable::EndingSignalsHeld held;
    if (!Finish() || !Publish()) return false;
    Settle();
    return true;
}

void TOutputFile::Abandon() {
    if (done_) return;
    // A result in place is taken back first. One that cannot be stays, and
    // so does the file it replaced, under the temporary name: nothing of
    // the run's is removed then, nor by a signal later.
    if (placement_ != Placement::None && !Retract()) {
        if (done_) return;  // the names hold what the run cannot account for
        done_ = true;
        note_ = Whereabouts();
        Unregister(registration_);
        registration_ = nullptr;
        Portable::SyncFolderAt(folder_);
        CloseResult();
        return;
    }
    done_ = true;
    CloseResult();
    if (!direct_ && registration_) {
        std::string why;
        switch (RemoveHeld(temp_, own_, why)) {
            case Removal::Done: break;
            case Removal::Failed: note_ = "the temporary file " + Shown(temp_) + " is left: " + why; break;
            case Removal::Other: note_ = Whereabouts(); break;
        }
        Unregister(registration_);
        registration_ = nullptr;
    }
}

std::vector<std::string> TOutputFile::TakeLeftovers() {
    std::vector<std::string> leftovers;
    leftovers.swap(Leftovers());
    return leftovers;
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
        if (IsStandardOutput(sink_)) {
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
    const std::string& Note() const override { return note_; }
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
    // The descriptor is held: what it writes to stays what it was.
    bool Recheck() override { return open_ && !done_; }
    bool Publish() override { return finished_ && !done_; }
    bool Retract() override { return true; }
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
    const std::string note_;  // none: a stream leaves nothing behind
    int fd_ = -1;             // a copy of the standard output's descriptor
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
    const auto fail = [&](TOutput* output) {
        failed_ = output;
        for (auto& each : outputs_) each->Abandon();
        return false;
    };
    // The temporary files first, in the order of the outputs (one that could
    // not be opened fails there), then what is written directly, which
    // cannot be taken back, once everything else is complete.
    const auto finish = [&](bool direct) {
        for (auto& output : outputs_) {
            if (output->IsOpen() && output->IsDirect() != direct) continue;
            if (!output->Finish()) return fail(output.get());
        }
        return true;
    };
    if (!finish(false)) return false;
    // Every target as it stands now, before anything goes out.
    for (auto& output : outputs_) {
        if (!output->Recheck()) return fail(output.get());
    }
    // A signal ends the run before the last byte into a stream, or after the
    // last rename: the results of one run are never split. (It comes in
    // while a stream waits for its reader.) A rename that fails has the
    // ones before it taken back.
    Portable::EndingSignalsHeld held;
    if (!finish(true)) return false;
    std::size_t placed = 0;
    for (; placed < outputs_.size(); ++placed) {
        if (!outputs_[placed]->Publish()) break;
    }
    if (placed < outputs_.size()) {
        for (std::size_t i = placed; i-- > 0;) outputs_[i]->Retract();
        return fail(outputs_[placed].get());
    }
    for (auto& output : outputs_) output->Settle();
    return true;
}

TException TOutputGroup::Error() const {
    assert(failed_ && "an error is asked only of a commit that failed");
    std::string message = *failed_->WriteError().Message();
    for (const auto& output : outputs_) {
        if (output.get() != failed_ && !output->Note().empty()) message += "; " + output->Note();
    }
    return TException(message);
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

// Where `file` leads (or, for a `descriptor` of the process's own, what it
// holds), and for a result in `refusal` why it may not be written, as its
// output would refuse it (0 when it may, or when that is left to the
// output: a folder that does not exist, say).
Place Locate(const std::string& file, int descriptor, FileUse use, int& refusal) {
    Place place;
    refusal = 0;
    Portable::Found found;
    if (descriptor >= 0) {
        found.descriptor = descriptor;
    } else if (const int error = Portable::Find(
                   file, use == FileUse::Written ? Portable::LinkRule::Protected : Portable::LinkRule::Any, found,
                   use == FileUse::Written ? Portable::Purpose::Write : Portable::Purpose::Read)) {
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

TFileRoles& TFileRoles::ResultStream(const std::ostream& sink, const std::string& role, const std::string& opening) {
    if (IsStandardOutput(sink)) results_.push_back({std::string(), role, std::string(), opening, std::string(), 1});
    return *this;
}

void TFileRoles::Check(Order order) const {
    std::vector<Place> inputs;
    int unused = 0;
    for (const Entry& input : inputs_) {
        inputs.push_back(Locate(input.file, -1, FileUse::Read, unused));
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
        const Place place = Locate(result.file, result.descriptor, FileUse::Written, refusal);
        auto refuse = [&](const Entry& other) {
            const std::string named = result.descriptor >= 0 ? std::string() : " " + result.file;
            throw TException(Capitalised(result.role) + named + " is also the " + other.role);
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
