// The one way results are written, so that no run loses a file: every
// result of a run goes through one TOutputGroup and is published together
// with the others, or not at all.
//
// A name is resolved as the kernel resolves it when it opens a file, one
// step at a time from a folder held open, and what the kernel would refuse
// is refused: a symbolic link planted by another user in a shared sticky
// folder (as /tmp) is not followed, nor is another user's file there
// opened, whatever the machine's protected-links and protected-regular
// settings, and an existing file the user could not open for writing is
// not replaced (nor one that a sticky folder keeps to its owner). What the
// final rename could not do is refused as well: replacing an append-only
// or immutable file, or one something is mounted on, or a file of an
// append-only or immutable folder.
//
// A target that is absent or a regular file is written into a temporary file
// beside it (a name within the folder's name limit), flushed to disk and
// renamed over the target only when complete: a failed or killed run leaves
// the old file as it was. The new file takes over what the shell's ">"
// keeps of the old one: its owner and group (as far as the user may give
// them), its access ACL, its mode, its extended attributes and file flags
// (as far as the user may set them), and its set-id bits as a write leaves
// them; a new name gets what a plain create would give it. A symbolic link is
// followed, so the file it points to is replaced and the link stays. A
// device, a pipe or another special file (/dev/null, a FIFO) is written
// directly; it is never replaced by a regular file. A file the process has
// open, named through a descriptor link (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N, whatever it leads to), is written through the
// descriptor held, never opened again: what a shell opened with ">>" is
// appended to. Such a link is known by the folder it stands in being the
// process's own descriptor folder, however it is spelt (/dev/fd//1, a link
// to /proc/self). Any other link of /proc (another process's
// /proc/<pid>/fd/N) is opened as the kernel opens it and written where it
// leads, over what it held; its text, which may name no such file ("x
// (deleted)", "pipe:[7]"), is not followed. A folder cannot be created.
//
// What is written directly cannot be taken back, so it is held
// (TOutputBuffer) and written whole when the run's outputs are finished
// (WriteHeld): a run that fails before writes nothing there. So is a
// result into a stream the program was given (its standard output).
//
// While a temporary file exists its name is registered: every signal that
// would end the program removes every registered file and then ends the
// program as the signal would (the handler is installed with the first
// output). A write into a pipe whose reader went away, or past the file
// size limit, fails (SIGPIPE and SIGXFSZ are ignored), so such a run fails
// as any other and leaves no temporary file.
//
// A group replaces no target unless every output was written; once every
// temporary file is finished it judges every target again as it stands
// then (a file made meanwhile under a name that was free, an attribute
// set, a link planted), writes the direct ones in their order (two results
// into one pipe follow each other), and then renames the files into place
// with the ending signals held. Each rename can be taken back, so that a
// rename that fails after others were made leaves every target as it was;
// a name that was free is taken only while it still is, and a file
// exchanged out of its name is the one judged. Each result is held open
// from the moment it is made until the run settles, and known by what it
// is, not by a name: it takes over attributes through that descriptor, and
// after every rename the names must hold what the run put there (the
// result, the file judged); where they hold anything else, the run fails
// and changes or removes nothing there. Where renames can neither swap two
// names nor keep a name from being taken, a free name is taken by a hard
// link (or an empty file of the run's own, which the rename replaces), and
// a file is judged again just before the rename that replaces it. Nothing
// replaced is removed before every result is in place, and then only while
// its temporary name still holds it; where a rename cannot be taken back
// the old file stays under its temporary name, which the run's error names,
// as a run that succeeded names one it could not remove (TakeLeftovers):
//
//   TOutputGroup group;
//   TOutput& log = group.AddStream(out, "the log to standard output");
//   TOutputFile& net = group.Add(destinationFile);  // refused early if it
//   if (!net.IsOpen()) throw net.CreateError();    // cannot be created
//   ... write log.Stream() and net.Stream() ...
//   if (!group.Commit()) throw group.Error();
#ifndef FILEHANDLER_OUTPUTFILE_H
#define FILEHANDLER_OUTPUTFILE_H

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "KQmessage/Exception.h"
#include "Portable/Names.h"

class TOutputBuffer;

// One result of a run.
class TOutput {
public:
    virtual ~TOutput() = default;

    virtual bool IsOpen() const = 0;
    virtual std::ostream& Stream() = 0;
    // The result as messages name it.
    virtual const std::string& Target() const = 0;
    // True when the result is written out, not renamed into place.
    virtual bool IsDirect() const = 0;
    // The system's text for the last failure ("Permission denied", "No
    // space left on device"); empty when nothing failed or none is known.
    virtual const std::string& Reason() const = 0;
    virtual TException CreateError() const = 0;
    virtual TException WriteError() const = 0;

    // What a failed run left of this result that the user must know: a
    // result it could not take back ("out.dat is new; its old text is in
    // out.dat.tmpAbC123"), a temporary file it could not remove; empty
    // when nothing.
    virtual const std::string& Note() const = 0;

    // The steps of a commit, which TOutputGroup takes for all its outputs
    // together. Finish writes everything out (a direct output all it held)
    // and closes: false on any failure, the output then abandoned. Recheck,
    // once every file result is finished and before anything is written
    // out or renamed, judges the target again as it stands then, by the
    // rules it was judged by when it was opened: false, the output
    // abandoned, when they refuse it now. Publish puts a finished result in
    // place, keeping what it replaced until Settle, so that Retract can put
    // that back (false when it could not). Abandon gives the result up,
    // leaving the target as it was; what it replaced stays, under its
    // temporary name, where that cannot be (see Note).
    virtual bool Finish() = 0;
    virtual bool Recheck() = 0;
    virtual bool Publish() = 0;
    virtual bool Retract() = 0;
    virtual void Settle() = 0;
    virtual void Abandon() = 0;
};

class TOutputFile : public TOutput {
public:
    // Opens the temporary file (or, for a special file, the target itself):
    // whether the target can be created is known at once. A name the final
    // rename would refuse (longer than its folder's name limit, a path
    // longer than the system's, an empty name, a file a sticky folder keeps
    // to another user, an append-only, immutable or mounted-on file) is
    // refused here, so that no output of a run is replaced before another
    // turns out unnameable.
    explicit TOutputFile(std::string target);
    ~TOutputFile() override;  // removes the temporary file unless committed
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    bool IsOpen() const override { return open_; }
    std::ostream& Stream() override { return stream_; }
    const std::string& Target() const override { return target_; }
    // True when the target is written directly (a device, pipe or socket,
    // or a file the process has open).
    bool IsDirect() const override { return direct_; }
    const std::string& Reason() const override { return reason_; }

    const std::string& Note() const override { return note_; }

    // Finishes, judges the target again, renames over it and settles. False
    // when anything failed (the temporary file is then removed and the
    // target left alone); Reason() tells why.
    bool Commit();
    bool Finish() override;
    bool Recheck() override;
    bool Publish() override;
    bool Retract() override;
    void Settle() override;
    void Abandon() override;

    // "Unable to create file <target>: <reason>" and "Unable to write file
    // <target>: <reason>" (with the Note, when there is one, after "; "),
    // message-only errors.
    TException CreateError() const override { return CannotCreate(target_, reason_); }
    // The same with a program's own words before the name: "<opening><target>:
    // <reason>" (e.g. "Unable to open file ").
    TException OpenError(const std::string& opening) const;
    TException WriteError() const override;

    // "Unable to create file <name>", with the reason the last output to
    // that target failed for, when one did: a message-only error, which every
    // program's report writes.
    static TException CannotCreate(const std::string& file);
    // "Unable to write file <name>", likewise.
    static TException CannotWrite(const std::string& file);
    // The same with a given reason (none when empty).
    static TException CannotCreate(const std::string& file, const std::string& reason);
    static TException CannotWrite(const std::string& file, const std::string& reason);

    // Installs the handler of the ending signals that removes the registered
    // temporary files (a signal the program was started with ignored stays
    // ignored), and ignores SIGPIPE and SIGXFSZ. Done by the first output;
    // may be called early.
    static void InstallSignalHandlers();

    // The whole round for a result file: opens `target` (CannotCreate when
    // that fails), lets `write` fill the stream, commits (CannotWrite when
    // that fails). What `write` raises leaves the target alone.
    static void Write(const std::string& target, const std::function<void(std::ostream& out)>& write);
    // The same, with OpenError(opening) when the target cannot be created.
    static void Write(const std::string& target, const std::function<void(std::ostream& out)>& write,
                      const std::string& opening);

    // What runs that succeeded left behind that the user must know (an old
    // file its temporary name keeps, where it could not be removed), in the
    // words of Note, each once; the program reports them as warnings.
    static std::vector<std::string> TakeLeftovers();

private:
    void Fail(int error, const std::string& where = std::string());
    void Fail(const std::string& reason);
    // Whether `name` of the folder now holds the file `file`.
    bool Holds(const std::string& name, const Portable::FileId& file) const;
    // Removes `name` of the folder while it holds `file`: Done (or gone
    // already), Failed (`why` says why), or Other, another file there.
    enum class Removal { Done, Failed, Other };
    Removal RemoveHeld(const std::string& name, const Portable::FileId& file, std::string& why) const;
    // Where the result and the file it took out of its name are now, as far
    // as the two names tell, for a Note.
    std::string Whereabouts() const;
    // Gives up where the names hold what the run cannot account for:
    // nothing there is changed or removed.
    void Lose();
    // Takes the free name without a rename that keeps it from being taken.
    int TakeFreeName();
    void CloseResult();
    // Why the target's name may not take the result now; empty when it may.
    std::string Judge();
    // The temporary file's name of the target's folder as messages name it.
    std::string Shown(const std::string& name) const;

    std::string target_;
    Portable::Handle folder_;  // where the target and its temporary file stand
    std::string name_;         // the target's name there
    std::string temp_;         // the temporary file's name there
    Portable::FileId own_;     // the result, open on fd_ until the run settles
    Portable::Handle old_;     // the file it replaces, when there is one
    Portable::FileStatus oldStatus_;
    // What the name held when it was last judged: nothing, or the file of
    // `judged_`, which the result may replace.
    bool judgedFree_ = true;
    Portable::FileId judged_;
    std::string note_;
    std::unique_ptr<TOutputBuffer> buffer_;
    std::ostream stream_;
    std::string reason_;
    int fd_ = -1;
    void* registration_ = nullptr;
    bool open_ = false;
    bool direct_ = false;
    bool inPlace_ = false;  // opened as it is: its old text is written over
    bool finished_ = false;
    // How the result was put in place: None not yet (or taken back);
    // Exchanged with the old file, now under the temporary name; Free
    // under a name that was free; Taken, a free name given to the result
    // without such a rename (the temporary name may still hold it too);
    // Final by a rename that cannot be taken back.
    enum class Placement { None, Exchanged, Free, Taken, Final };
    Placement placement_ = Placement::None;
    // What an exchange took out of the target's name, while it is out.
    std::optional<Portable::FileId> out_;
    bool done_ = false;
};

// Outputs of one run, replaced together or not at all.
class TOutputGroup {
public:
    TOutputGroup();
    ~TOutputGroup();
    TOutputGroup(const TOutputGroup&) = delete;
    TOutputGroup& operator=(const TOutputGroup&) = delete;

    // Opens one more output; check IsOpen() on it.
    TOutputFile& Add(std::string target);
    // One more output into `sink`, a stream the program was given (its
    // standard output, or a stream a caller reads), held until Commit.
    // `what` names it in messages: "Unable to write <what>: <reason>".
    // The process's standard output is written through its descriptor,
    // as any result named /dev/stdout; check IsOpen() on it.
    TOutput& AddStream(std::ostream& sink, std::string what);
    // Finishes every output, the temporary files first and then the direct
    // ones; only when all succeeded are they put in place, with the ending
    // signals held. False when any failed: then no target was replaced
    // (a rename that failed after others were made had those taken back)
    // and every temporary file is gone.
    bool Commit();
    // The output that made Commit fail (or the first that is not open).
    TOutput* Failed() const { return failed_; }
    // Its WriteError, with what the failed run left of the others (their
    // Notes) after "; ".
    TException Error() const;

private:
    std::vector<std::unique_ptr<TOutput>> outputs_;
    TOutput* failed_ = nullptr;
};

// The files of one run, each with what it is to the program, so that no
// result replaces an input of another kind or another result of the run.
// Checked once the names are known and before anything is read or written:
//
//   TFileRoles roles;
//   roles.Input(args[1], "parameter file").Input(weightFile, "network file");
//   roles.Result(destinationFile, "destination file", "network file");
//   roles.Result(logFile, "log file");
//   roles.Check();  // "Log file net.nvn is also the network file"
//
// Files are compared as the file system sees them: symbolic links and the
// process's descriptor links (/dev/stdin, /dev/fd/3) followed, the same
// device and inode. A result that does not exist yet is the same as no
// input, but is the same as another result naming the same place (its
// folder and name). A result written through a descriptor, or through
// another process's, is written over in place, so it may not be even the
// input it replaces. Devices, pipes, sockets and folders are never the same
// as anything here; a folder and a missing input are left to the program's
// own errors.
class TFileRoles {
public:
    TFileRoles& Input(const std::string& file, const std::string& role);
    // `replaces` is the role of an input this result may be: the run's very
    // purpose, as a network replaced by the one trained from it. `opening`
    // and `closing` are the program's words around the name when the result
    // cannot be created (as it reports it when opening it fails).
    TFileRoles& Result(const std::string& file, const std::string& role, const std::string& replaces = std::string(),
                       const std::string& opening = "Unable to create file ", const std::string& closing = "");
    // A result the program writes into `sink` without a name, when `sink`
    // is the process's standard output: checked as a result named
    // /dev/stdout is, and named by `role` alone ("log on standard output":
    // "Log on standard output is also the training file"). `opening` is the
    // program's message for such a result that cannot be written ("Unable
    // to write the log to standard output"). Another stream is no file.
    TFileRoles& ResultStream(const std::ostream& sink, const std::string& role, const std::string& opening);
    // Raises "<Role> <file> is also the <other role>" (message only) for the
    // first result that is an input (other than the one it replaces) or an
    // earlier result; "<opening><file><closing>: Bad file descriptor" for a
    // result named through a descriptor the process does not hold open for
    // writing, which the first file the run made would take; and
    // "<opening><file><closing>: Permission denied" for a result named
    // through a link the protected-links rule forbids, or that is a file
    // the user could not open for writing ("...: Operation not permitted"
    // for one a sticky folder keeps to another user).
    // ResultsFirst, for a run that makes a result before it reads all its
    // inputs: also "Unable to open <role> <file>: Bad file descriptor" for
    // an input named through a descriptor the process does not hold.
    enum class Order { InputsFirst, ResultsFirst };
    void Check(Order order = Order::InputsFirst) const;

private:
    struct Entry {
        std::string file;
        std::string role;
        std::string replaces;
        std::string opening;
        std::string closing;
        int descriptor = -1;  // of a result written there without a name
    };
    std::vector<Entry> inputs_;
    std::vector<Entry> results_;
};

#endif
