#include "FileHandler/OutputFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "support/OtherUser.h"
#include "support/RunProgram.h"

using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;

TEST(TOutputFile, ReplacesTheTargetOnlyWhenCommitted) {
    TempDir dir;
    std::string target = dir.File("result.txt");
    WriteFile(target, "old");
    {
        TOutputFile out(target);
        ASSERT_TRUE(out.IsOpen());
        out.Stream() << "half";
    }  // abandoned
    EXPECT_EQ(ReadFile(target), "old");
    {
        TOutputFile out(target);
        out.Stream() << "new";
        EXPECT_TRUE(out.Commit());
    }
    EXPECT_EQ(ReadFile(target), "new");
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

TEST(TOutputFile, AFileThatCannotBeCreatedIsNotOpen) {
    TempDir dir;
    TOutputFile out(dir.File("no/such/folder/x.txt"));
    EXPECT_FALSE(out.IsOpen());
    EXPECT_FALSE(out.Commit());
    TException e = TOutputFile::CannotCreate("x.txt");
    EXPECT_EQ(*e.Message(), "Unable to create file x.txt");
    EXPECT_EQ(e.Category(), nullptr);
}

namespace {

int CountEntries(const std::string& dir) {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++n;
    }
    return n;
}

// A child that runs `open`, which opens results into `held` and says
// whether all are open, and then holds them until a signal ends it; `ready`
// gets 'y' or 'n' for what `open` said once it has returned.
using Held = std::vector<std::unique_ptr<TOutputFile>>;
pid_t HoldInChild(const std::function<bool(Held& held)>& open, char& ready) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        Held held;
        const char c = open(held) ? 'y' : 'n';
        (void)!write(pipeEnds[1], &c, 1);
        for (;;) pause();
    }
    close(pipeEnds[1]);
    ready = 0;
    if (child > 0 && read(pipeEnds[0], &ready, 1) != 1) ready = 0;
    close(pipeEnds[0]);
    return child;
}

}  // namespace

TEST(TOutputFile, ASymbolicLinkIsFollowedAndStays) {
    TempDir dir;
    const std::string real = dir.File("real.txt");
    const std::string link = dir.File("link.txt");
    const std::string dangling = dir.File("dangling.txt");
    WriteFile(real, "old");
    std::filesystem::create_symlink("real.txt", link);
    std::filesystem::create_symlink("made.txt", dangling);
    for (const std::string& target : {link, dangling}) {
        SCOPED_TRACE(target);
        TOutputFile out(target);
        ASSERT_TRUE(out.IsOpen());
        EXPECT_FALSE(out.IsDirect());
        out.Stream() << "new";
        ASSERT_TRUE(out.Commit());
        EXPECT_TRUE(std::filesystem::is_symlink(target));
        EXPECT_EQ(ReadFile(target), "new");
    }
    EXPECT_EQ(ReadFile(real), "new");
    EXPECT_EQ(ReadFile(dir.File("made.txt")), "new");
    EXPECT_EQ(CountEntries(dir.Path()), 4);
}

TEST(TOutputFile, SpecialFilesAreWrittenDirectly) {
    // A device stays a device.
    {
        TOutputFile out("/dev/null");
        ASSERT_TRUE(out.IsOpen());
        EXPECT_TRUE(out.IsDirect());
        out.Stream() << "nothing";
        EXPECT_TRUE(out.Commit());
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    }
    // A pipe is written into, not replaced.
    TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = ReadFile(fifo); });
    {
        TOutputFile out(fifo);
        ASSERT_TRUE(out.IsOpen());
        EXPECT_TRUE(out.IsDirect());
        out.Stream() << "through the pipe";
        EXPECT_TRUE(out.Commit());
    }
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(CountEntries(dir.Path()), 1);
}

// /dev/stdout, /dev/fd/N and /proc/self/fd/N lead to what the process has
// open (a shell's "> out.txt", ">> all.txt", ">(gzip)"): that is written
// through the descriptor held, where it stands, and never opened again, so
// an append appends and nothing is emptied; the names stay as they are.
TEST(TOutputFile, FilesTheProcessHasOpenAreWrittenThroughTheirDescriptors) {
    TempDir dir;
    const std::string stream = dir.File("stream.txt");
    WriteFile(stream, "old");
    const int appended = open(stream.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(appended, 0);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const std::string fileLink = dir.File("file-link"), pipeLink = dir.File("pipe-link");
    std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(appended), fileLink);
    std::filesystem::create_symlink("/dev/fd/" + std::to_string(pipe[1]), pipeLink);
    struct stat before;
    ASSERT_EQ(stat(stream.c_str(), &before), 0);

    const std::string fd = std::to_string(appended);
    const std::string pid = std::to_string(getpid());
    // The descriptor folder however it is reached: doubled slashes, ".",
    // "..", a path from the working folder, links to /dev/fd and /proc/self.
    std::filesystem::create_symlink("/dev/fd", dir.File("fdl"));
    std::filesystem::create_symlink("/proc/self", dir.File("ps"));
    std::string up;
    for (const auto& part : std::filesystem::current_path().relative_path()) {
        (void)part;
        up += "../";
    }
    std::string expected = "old";
    for (const std::string& target :
         {"/proc/self/fd/" + fd, "/dev/fd/" + fd, "/proc/thread-self/fd/" + fd, "/proc/" + pid + "/fd/" + fd,
          "/proc/" + pid + "/task/" + pid + "/fd/" + fd, fileLink, "/dev/fd//" + fd, "/dev/./fd/" + fd,
          "/proc//self/fd/" + fd, "/proc/self/./fd/" + fd, "/proc/self/fd/../fd/" + fd, up + "proc/self/fd/" + fd,
          dir.File("fdl/") + fd, dir.File("ps/fd/") + fd}) {
        SCOPED_TRACE(target);
        TOutputFile out(target);
        ASSERT_TRUE(out.IsOpen()) << out.Reason();
        EXPECT_TRUE(out.IsDirect());
        out.Stream() << "+new";
        ASSERT_TRUE(out.Commit());
        expected += "+new";
        struct stat after;
        ASSERT_EQ(stat(stream.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the open file itself is written, not replaced";
        EXPECT_EQ(ReadFile(stream), expected);
    }
    // Opened as "> stream.txt" opens it: exactly the result.
    const int truncated = open(stream.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(truncated, 0);
    {
        TOutputFile out("/dev/fd/" + std::to_string(truncated));
        ASSERT_TRUE(out.IsOpen()) << out.Reason();
        out.Stream() << "result";
        ASSERT_TRUE(out.Commit());
        EXPECT_EQ(ReadFile(stream), "result");
    }
    for (const std::string& target :
         {"/dev/fd/" + std::to_string(pipe[1]), pipeLink, "/dev/fd//" + std::to_string(pipe[1])}) {
        SCOPED_TRACE(target);
        TOutputFile out(target);
        ASSERT_TRUE(out.IsOpen()) << out.Reason();
        out.Stream() << "piped";
        ASSERT_TRUE(out.Commit());
        char received[8] = {};
        EXPECT_EQ(read(pipe[0], received, sizeof received), 5);
        EXPECT_EQ(std::string(received), "piped");
    }
    // The descriptors stay open for the program's own use.
    EXPECT_EQ(write(appended, "!", 1), 1);
    EXPECT_EQ(write(pipe[1], "!", 1), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(fileLink));
    EXPECT_TRUE(std::filesystem::is_symlink(pipeLink));
    EXPECT_EQ(CountEntries(dir.Path()), 5);
    close(appended);
    close(truncated);
    close(pipe[0]);
    close(pipe[1]);
}

// A file the process holds whose name is gone is written through the
// descriptor; no file is made after the name its link shows.
TEST(TOutputFile, AFileWhoseNameIsGoneIsWrittenThroughItsDescriptor) {
    TempDir dir;
    const std::string gone = dir.File("gone.txt");
    const int fd = open(gone.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(unlink(gone.c_str()), 0);
    for (const std::string& target : {"/dev/fd/" + std::to_string(fd), "/dev/fd//" + std::to_string(fd)}) {
        SCOPED_TRACE(target);
        TOutputFile out(target);
        ASSERT_TRUE(out.IsOpen()) << out.Reason();
        out.Stream() << "kept";
        EXPECT_TRUE(out.Commit());
    }
    EXPECT_EQ(CountEntries(dir.Path()), 0);
    char written[16] = {};
    EXPECT_EQ(pread(fd, written, sizeof written, 0), -1) << "opened for writing only";
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 8);
    close(fd);
}

// Another process's descriptor links lead where that process holds, which
// their text may not name (a deleted file, a pipe): the name is opened as
// the kernel opens it, written in place, and no file is made or replaced
// after what the link shows.
TEST(TOutputFile, AnotherProcesssDescriptorIsOpenedAsTheKernelOpensIt) {
    TempDir dir;
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    // Its writing end under a number the other process leaves alone.
    const int writing = fcntl(pipe[1], F_DUPFD_CLOEXEC, 100);
    ASSERT_GE(writing, 100);
    close(pipe[1]);
    pipe[1] = fcntl(writing, F_DUPFD, 100);
    close(writing);
    WriteFile(dir.File("held.txt"), "old text");
    struct stat before;
    ASSERT_EQ(stat(dir.File("held.txt").c_str(), &before), 0);
    // It holds the pipe's writing end under the same number, inherited.
    const TestSupport::OtherProcess other("exec 3> gone.txt; rm gone.txt; exec 4>> held.txt", dir.Path());
    struct Case {
        std::string target;
        std::string shown;  // what the link's text names
    };
    // A run that fails leaves the file it would have written as it was.
    {
        TOutputFile out(other.Descriptor(4));
        ASSERT_TRUE(out.IsOpen()) << out.Reason();
        out.Stream() << "half";
    }
    EXPECT_EQ(ReadFile(dir.File("held.txt")), "old text");
    const Case cases[] = {
        {other.Descriptor(3), dir.File("gone.txt (deleted)")},
        {other.Descriptor(4), dir.File("held.txt")},
        {other.Descriptor(pipe[1]), "pipe:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_EQ(std::filesystem::read_symlink(c.target).string().substr(0, c.shown.size()), c.shown);
        TOutputFile out(c.target);
        ASSERT_TRUE(out.IsOpen()) << out.Reason();
        EXPECT_TRUE(out.IsDirect());
        out.Stream() << "result";
        EXPECT_TRUE(out.Commit());
    }
    EXPECT_EQ(ReadFile(other.Descriptor(3)), "result");
    EXPECT_EQ(ReadFile(dir.File("held.txt")), "result");
    struct stat after;
    ASSERT_EQ(stat(dir.File("held.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the held file itself is written, not replaced";
    char received[8] = {};
    EXPECT_EQ(read(pipe[0], received, sizeof received), 6);
    EXPECT_EQ(std::string(received), "result");
    EXPECT_EQ(CountEntries(dir.Path()), 1);
    close(pipe[0]);
    close(pipe[1]);
}

// A descriptor that is not open, or open only for reading, cannot be
// written: refused when the output is opened, before anything is written.
TEST(TOutputFile, ADescriptorNotOpenForWritingIsRefusedAtOnce) {
    TempDir dir;
    const std::string file = dir.File("input.txt");
    WriteFile(file, "input");
    const int reading = open(file.c_str(), O_RDONLY);
    ASSERT_GE(reading, 0);
    const int closed = open(file.c_str(), O_RDONLY);
    ASSERT_GE(closed, 0);
    close(closed);
    for (int fd : {reading, closed}) {
        TOutputFile out("/dev/fd/" + std::to_string(fd));
        EXPECT_FALSE(out.IsOpen());
        EXPECT_EQ(out.Reason(), "Bad file descriptor");
    }
    EXPECT_EQ(ReadFile(file), "input");
    close(reading);
}

// A reader that went away fails the write instead of killing the program,
// so the run fails as any other: no output of the group is made or
// replaced, and no temporary file is left.
TEST(TOutputGroup, APipeWithoutAReaderFailsTheGroup) {
    TempDir dir;
    const std::string kept = dir.File("kept.txt");
    WriteFile(kept, "old");
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    close(pipe[0]);
    const std::string piped = "/dev/fd/" + std::to_string(pipe[1]);
    for (bool pipeFirst : {true, false}) {
        TOutputGroup group;
        TOutputFile& first = group.Add(pipeFirst ? piped : kept);
        TOutputFile& second = group.Add(pipeFirst ? dir.File("new.txt") : piped);
        TOutputFile& third = group.Add(pipeFirst ? kept : dir.File("new.txt"));
        for (TOutputFile* out : {&first, &second, &third}) {
            ASSERT_TRUE(out->IsOpen()) << out->Reason();
            out->Stream() << "new";
        }
        EXPECT_FALSE(group.Commit());
        ASSERT_NE(group.Failed(), nullptr);
        EXPECT_EQ(group.Failed()->Target(), piped);
        EXPECT_EQ(group.Failed()->Reason(), "Broken pipe");
        EXPECT_EQ(ReadFile(kept), "old");
        EXPECT_EQ(CountEntries(dir.Path()), 1);
    }
    close(pipe[1]);
}

// A direct output cannot be taken back, so it is written only when every
// output of the run is finished, and then whole: two results into one
// pipe follow each other in their order, and a run that fails or gives up
// before the end writes nothing into a stream, not even a part.
TEST(TOutputGroup, DirectOutputsAreWrittenWholeInTheirOrderOnceAllAreFinished) {
    struct Case {
        std::vector<std::string> texts;  // into the pipe, in this order
        bool failing;                    // a last output that cannot be created
        bool committed;
        std::string received;
    };
    const std::string a(100000, 'a'), b(300000, 'b');
    const Case cases[] = {
        {{a, b}, false, true, a + b},
        {{b, a}, false, true, b + a},
        {{b}, true, false, ""},
        {{a, b}, false, false, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        std::string received;
        std::thread reader([&] {
            char chunk[4096];
            for (ssize_t n; (n = read(pipe[0], chunk, sizeof chunk)) > 0;) received.append(chunk, n);
        });
        {
            TOutputGroup group;
            for (const std::string& text : c.texts) {
                TOutputFile& out = group.Add("/dev/fd/" + std::to_string(pipe[1]));
                ASSERT_TRUE(out.IsOpen()) << out.Reason();
                out.Stream() << text;
            }
            TOutputFile& last = group.Add(dir.File(c.failing ? "no/such/folder.txt" : "last.txt"));
            EXPECT_EQ(last.IsOpen(), !c.failing);
            last.Stream() << "last";
            if (c.committed) {
                EXPECT_TRUE(group.Commit());
            }
        }
        close(pipe[1]);
        reader.join();
        close(pipe[0]);
        EXPECT_EQ(received.size(), c.received.size());
        EXPECT_TRUE(received == c.received) << "not the texts whole and in their order";
        EXPECT_EQ(CountEntries(dir.Path()), c.committed ? 1 : 0);
    }
}

TEST(TOutputFile, FailuresCarryTheSystemsReason) {
    TempDir dir;
    struct Case {
        std::string target;
        std::string reason;
    } cases[] = {
        {dir.Path(), "Is a directory"},
        {dir.File("no/such/folder/x.txt"), "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        TOutputFile out(c.target);
        EXPECT_FALSE(out.IsOpen());
        EXPECT_FALSE(out.Commit());
        EXPECT_EQ(out.Reason(), c.reason);
        EXPECT_EQ(*out.CreateError().Message(), "Unable to create file " + c.target + ": " + c.reason);
        // Callers that only learn "cannot be created" get the same text.
        EXPECT_EQ(*TOutputFile::CannotCreate(c.target).Message(),
                  "Unable to create file " + c.target + ": " + c.reason);
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path()));
    EXPECT_EQ(CountEntries(dir.Path()), 0);
}

// A name that ends in a slash, or leads through a link to one, is refused
// with the reason the kernel gives the shell's ">" for it: a missing name or
// a file before the slash is "Is a directory" (the shell would have to make
// or write a folder), a missing folder on the way "No such file or
// directory".
TEST(TOutputFile, ANameEndingInASlashIsRefusedForTheShellsReason) {
    TempDir dir;
    WriteFile(dir.File("x.dat"), "KEEP");
    std::filesystem::create_symlink("x.dat/", dir.File("to-slash"));
    std::filesystem::create_symlink("x.dat", dir.File("to-file"));
    for (const std::string name :
         {"new.dat/", "x.dat/", "no/new.dat/", "x.dat/.", "new.dat/.", "to-slash", "to-file/"}) {
        SCOPED_TRACE(name);
        const std::string target = dir.File(name);
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ASSERT_LT(fd, 0);
        const std::string shells = std::strerror(errno);
        TOutputFile out(target);
        EXPECT_FALSE(out.IsOpen());
        EXPECT_EQ(out.Reason(), shells);
    }
    EXPECT_EQ(ReadFile(dir.File("x.dat")), "KEEP");
    EXPECT_EQ(CountEntries(dir.Path()), 3);
}

TEST(TOutputFile, AWriteErrorIsNeverSuccess) {
    TOutputFile out("/dev/full");
    ASSERT_TRUE(out.IsOpen());
    out.Stream() << std::string(100000, 'x') << "end";
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(out.Reason(), "No space left on device");
    EXPECT_EQ(*out.WriteError().Message(), "Unable to write file /dev/full: No space left on device");
}

TEST(TOutputFile, ATargetNameOfTheFullLengthCanBeWritten) {
    TempDir dir;
    const std::string target = dir.File(std::string(NAME_MAX, 'n'));
    WriteFile(target, "old");
    TOutputFile out(target);
    ASSERT_TRUE(out.IsOpen()) << out.Reason();
    out.Stream() << "new";
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(CountEntries(dir.Path()), 1);
}

// A name the final rename would refuse is refused when the output is opened,
// so that a run with several outputs fails before it replaces any of them.
TEST(TOutputFile, ANameTheRenameWouldRefuseIsRefusedAtOnce) {
    TempDir dir;
    std::string deep = dir.Path();
    while (deep.size() < PATH_MAX) deep += "/.";
    const std::string tooLong = std::string(NAME_MAX + 1, 'n');
    std::filesystem::create_symlink(tooLong, dir.File("link.txt"));
    struct Case {
        std::string target, reason;
    } cases[] = {
        {dir.File(tooLong), "File name too long"},
        {dir.File("link.txt"), "File name too long"},  // the file it points to
        {deep + "/x.txt", "File name too long"},
        {"", "No such file or directory"},
    };
    TestSupport::CurrentDir inDir(dir.Path());  // where an empty name would make its temporary file
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.substr(0, 80));
        TOutputFile out(c.target);
        EXPECT_FALSE(out.IsOpen());
        EXPECT_EQ(out.Reason(), c.reason);
        EXPECT_EQ(*out.CreateError().Message(), "Unable to create file " + c.target + ": " + c.reason);
        EXPECT_EQ(CountEntries(dir.Path()), 1);
    }
}

TEST(TOutputGroup, AnOutputThatCouldNotBeRenamedIntoPlaceReplacesNoOther) {
    TempDir dir;
    const std::string first = dir.File("first.txt");
    WriteFile(first, "old");
    TOutputGroup group;
    group.Add(first).Stream() << "new";
    TOutputFile& second = group.Add(dir.File(std::string(NAME_MAX + 1, 's')));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_FALSE(group.Commit());
    EXPECT_EQ(group.Failed(), &second);
    EXPECT_EQ(ReadFile(first), "old");
    EXPECT_EQ(CountEntries(dir.Path()), 1);
}

TEST(TOutputFile, TheReplacedFileKeepsItsMode) {
    TempDir dir;
    const std::string target = dir.File("mode.txt");
    WriteFile(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    TOutputFile out(target);
    out.Stream() << "new";
    ASSERT_TRUE(out.Commit());
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(TOutputGroup, ReplacesNoTargetUnlessAllWereWritten) {
    TempDir dir;
    const std::string a = dir.File("a.txt");
    const std::string b = dir.File("b.txt");
    WriteFile(a, "old a");
    WriteFile(b, "old b");
    {
        TOutputGroup group;
        TOutputFile& first = group.Add(a);
        TOutputFile& full = group.Add("/dev/full");
        ASSERT_TRUE(first.IsOpen());
        ASSERT_TRUE(full.IsOpen());
        first.Stream() << "new a";
        full.Stream() << "lost";
        EXPECT_FALSE(group.Commit());
        ASSERT_EQ(group.Failed(), &full);
        EXPECT_EQ(*group.Failed()->WriteError().Message(), "Unable to write file /dev/full: No space left on device");
    }
    EXPECT_EQ(ReadFile(a), "old a");
    EXPECT_EQ(CountEntries(dir.Path()), 2);
    {
        TOutputGroup group;
        group.Add(a).Stream() << "new a";
        group.Add(b).Stream() << "new b";
        EXPECT_TRUE(group.Commit());
        EXPECT_EQ(group.Failed(), nullptr);
    }
    EXPECT_EQ(ReadFile(a), "new a");
    EXPECT_EQ(ReadFile(b), "new b");
    EXPECT_EQ(CountEntries(dir.Path()), 2);
}

// A killed run removes its temporary files and ends as the signal would,
// whichever signal that ends a program it is.
TEST(TOutputFile, ASignalRemovesTheTemporaryFiles) {
    for (int signal : TestSupport::EndingSignals()) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const std::string target = dir.File("result.txt");
        WriteFile(target, "old");
        char c = 0;
        const pid_t child = HoldInChild(
            [&](Held& held) {
                const struct rlimit noCore = {0, 0};
                setrlimit(RLIMIT_CORE, &noCore);
                held.push_back(std::make_unique<TOutputFile>(target));
                held.push_back(std::make_unique<TOutputFile>(dir.File("other.txt")));
                held[0]->Stream() << "half" << std::flush;
                return held[0]->IsOpen() && held[1]->IsOpen();
            },
            c);
        ASSERT_GT(child, 0);
        EXPECT_EQ(c, 'y');
        EXPECT_EQ(CountEntries(dir.Path()), 3) << "two temporary files while the run lasts";
        ASSERT_EQ(kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signal);
        }
        EXPECT_EQ(CountEntries(dir.Path()), 1);
        EXPECT_EQ(ReadFile(target), "old");
    }
}

namespace {

// Whether a run that writes `size` bytes of "r" into `target`, in a child
// process with a file size limit of `limit` bytes (none when 0), fails, and
// the reason it gives.
TestSupport::RunResult WriteInChild(const std::string& target, std::size_t size, rlim_t limit) {
    return TestSupport::InChild([&] {
        if (limit) {
            const struct rlimit fileSize = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &fileSize);
        }
        TestSupport::RunResult r;
        TOutputFile out(target);
        if (!out.IsOpen()) {
            r.status = 2;
            r.err = out.Reason();
            return r;
        }
        out.Stream() << std::string(size, 'r');
        r.status = out.Commit() ? 0 : 1;
        r.err = out.Reason();
        return r;
    });
}

}  // namespace

// A result that would pass the file size limit fails with the write's own
// error, "File too large", instead of ending the program: the target is as
// it was, no temporary file is left, and a regular file written directly
// (through the process's descriptor, appended to, or through another
// process's) is not touched at all.
TEST(TOutputFile, AResultPastTheFileSizeLimitLeavesEveryFileAsItWas) {
    TempDir dir;
    WriteFile(dir.File("reg.txt"), "old text");
    WriteFile(dir.File("held.txt"), "old text");
    WriteFile(dir.File("appended.txt"), "old text");
    const int appended = open(dir.File("appended.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appended, 0);
    const TestSupport::OtherProcess other("exec 4<> held.txt", dir.Path());
    for (const std::string& target :
         {dir.File("reg.txt"), other.Descriptor(4), "/dev/fd/" + std::to_string(appended)}) {
        for (rlim_t limit : {rlim_t(1), rlim_t(100)}) {
            SCOPED_TRACE(target + " " + std::to_string(limit));
            const TestSupport::RunResult r = WriteInChild(target, 1000, limit);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "File too large");
            EXPECT_EQ(ReadFile(dir.File("reg.txt")), "old text");
            EXPECT_EQ(ReadFile(dir.File("held.txt")), "old text");
            EXPECT_EQ(ReadFile(dir.File("appended.txt")), "old text");
            EXPECT_EQ(CountEntries(dir.Path()), 3);
        }
    }
    // Within the limit, each is written.
    EXPECT_EQ(WriteInChild(other.Descriptor(4), 3, 100).status, 0);
    EXPECT_EQ(ReadFile(dir.File("held.txt")), "rrr");
    EXPECT_EQ(WriteInChild("/dev/fd/" + std::to_string(appended), 3, 100).status, 0);
    EXPECT_EQ(ReadFile(dir.File("appended.txt")), "old textrrr");
    close(appended);
}

// On a file system without room for the result, a regular file written
// directly keeps what it held: through another process's descriptor (whose
// file is written over in place) and through the process's own descriptor
// opened for appending. A stream's output that cannot be held in the
// temporary folder fails the run, and nothing reaches the stream.
TEST(TOutputFile, AResultThatDoesNotFitLeavesAFileWrittenDirectlyAsItWas) {
    if (!TestSupport::CanActAsOthers()) GTEST_SKIP() << "a small file system of its own needs root";
    TempDir dir;
    const std::string small = dir.File("small");
    std::filesystem::create_directory(small);
    const TestSupport::RunResult r = TestSupport::InChild([&] {
        TestSupport::RunResult result;
        if (!TestSupport::OwnMounts() || mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
            result.status = 77;
            return result;
        }
        const std::string old(40000, 'o');
        WriteFile(small + "/held.txt", old);
        WriteFile(small + "/appended.txt", "old");
        const TestSupport::OtherProcess other("exec 4<> small/held.txt", dir.Path());
        const int appended = open((small + "/appended.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        for (const std::string& target : {other.Descriptor(4), "/dev/fd/" + std::to_string(appended)}) {
            TOutputFile out(target);
            out.Stream() << std::string(70000, 'n');
            if (out.Commit() || out.Reason() != "No space left on device") result.err += "written: " + target + "\n";
        }
        if (ReadFile(small + "/held.txt") != old) result.err += "held.txt changed\n";
        if (ReadFile(small + "/appended.txt") != "old") result.err += "appended.txt changed\n";
        // The temporary folder full: a stream's output beyond what memory
        // holds has nowhere to go.
        setenv("TMPDIR", small.c_str(), 1);
        int ends[2];
        // Nobody reads: a write that reached the stream would fill it and
        // fail rather than wait.
        if (pipe2(ends, O_NONBLOCK) != 0) return result;
        {
            TOutputFile out("/dev/fd/" + std::to_string(ends[1]));
            const std::string block(1 << 20, 'p');
            for (int i = 0; i < 8; ++i) out.Stream() << block;
            if (out.Commit()) result.err += "the stream was written\n";
            result.out = out.Reason();
        }
        close(ends[1]);
        char c = 0;
        if (read(ends[0], &c, 1) != 0) result.err += "something reached the stream\n";
        result.status = 0;
        return result;
    });
    if (r.status == 77) GTEST_SKIP() << "no file system of its own here";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "No space left on device in the temporary folder " + small);
}

// What goes to a stream is held in memory up to a bound, then in an unnamed
// file of the temporary folder: a large result costs about the bound, and
// comes out whole and in order. The null device holds nothing.
TEST(TOutputFile, AStreamsOutputIsHeldWithinABoundOfMemory) {
    TempDir dir;
    const TestSupport::RunResult r = TestSupport::InChild([&] {
        TestSupport::RunResult result;
        setenv("TMPDIR", dir.Path().c_str(), 1);
        int ends[2];
        if (pipe(ends) != 0) return result;
        std::string received;
        std::thread reader([&] {
            char chunk[1 << 16];
            for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) {
                for (ssize_t i = 0; i < n; ++i) {
                    // Only where each block starts, to keep what is read small.
                    if (chunk[i] != '.') received += chunk[i];
                }
            }
        });
        struct rusage before, after;
        {
            TOutputFile out("/dev/fd/" + std::to_string(ends[1]));
            std::string block(1 << 20, '.');
            getrusage(RUSAGE_SELF, &before);
            for (int i = 0; i < 64; ++i) {
                block[0] = static_cast<char>('A' + i % 26);
                out.Stream() << block;
            }
            getrusage(RUSAGE_SELF, &after);
            if (!out.Commit()) result.err = out.Reason();
        }
        close(ends[1]);
        reader.join();
        close(ends[0]);
        std::string expected;
        for (int i = 0; i < 64; ++i) expected += static_cast<char>('A' + i % 26);
        if (received != expected) result.err += "received " + received;
        // Kilobytes: well below the 64 megabytes written.
        result.status = static_cast<int>((after.ru_maxrss - before.ru_maxrss) / 1024);
        return result;
    });
    EXPECT_EQ(r.err, "");
    EXPECT_GE(r.status, 0);
    EXPECT_LT(r.status, 24) << "megabytes the held output cost";
    EXPECT_EQ(CountEntries(dir.Path()), 0) << "the file it was held in has no name";
}

// A chain of links whose texts would join into a path longer than the
// system takes, each text within it, is followed as the kernel follows it:
// the result lands where the shell's would.
TEST(TOutputFile, AChainOfLinksLeadsWhereTheShellsWould) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("d"));
    std::string ups;
    for (int i = 0; i < 801; ++i) ups += "d/../";
    std::filesystem::create_symlink(ups + "lk2", dir.File("lk1"));
    std::filesystem::create_symlink(ups + "long2.dat", dir.File("lk2"));
    const TestSupport::RunResult shell = TestSupport::RunScript("echo x > lk1", dir.Path());
    ASSERT_EQ(shell.status, 0) << shell.err;
    ASSERT_EQ(ReadFile(dir.File("long2.dat")), "x\n");
    TOutputFile out(dir.File("lk1"));
    ASSERT_TRUE(out.IsOpen()) << out.Reason();
    out.Stream() << "result";
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(ReadFile(dir.File("long2.dat")), "result");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("lk1")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("lk2")));
    EXPECT_EQ(CountEntries(dir.Path()), 4);
}

// ------------------------------------------------------------- TFileRoles

TEST(TFileRoles, AResultThatIsAnInputOrAnEarlierResultIsRefused) {
    TempDir dir;
    const std::string a = dir.File("a.txt"), b = dir.File("b.txt");
    WriteFile(a, "a");
    WriteFile(b, "b");
    std::filesystem::create_hard_link(a, dir.File("hard.txt"));
    std::filesystem::create_symlink("a.txt", dir.File("soft.txt"));
    std::filesystem::create_symlink("made.txt", dir.File("dangling.txt"));
    std::filesystem::create_directory(dir.File("sub"));
    ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
    const std::string missing = dir.File("missing.txt");
    const int held = open(b.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    const std::string reading = std::to_string(held);
    const int freed = open(b.c_str(), O_RDONLY);
    ASSERT_GE(freed, 0);
    close(freed);
    const std::string closed = std::to_string(freed);
    const TestSupport::OtherProcess other("exec 3>> a.txt; exec 4> gone.txt; rm gone.txt", dir.Path());

    struct File {
        std::string name, role, replaces;
    };
    struct Case {
        std::vector<File> inputs, results;
        std::string err;  // none when the files may go together
    };
    const std::vector<Case> cases = {
        {{{a, "network file", ""}}, {{b, "log file", ""}}, ""},
        {{{a, "network file", ""}}, {{a, "log file", ""}}, "Log file " + a + " is also the network file"},
        {{{a, "network file", ""}},
         {{dir.File("hard.txt"), "log file", ""}},
         "Log file " + dir.File("hard.txt") + " is also the network file"},
        {{{dir.File("soft.txt"), "network file", ""}},
         {{dir.File("sub/../a.txt"), "log file", ""}},
         "Log file " + dir.File("sub/../a.txt") + " is also the network file"},
        // The first input of that file is named.
        {{{b, "parameter file", ""}, {a, "network file", ""}, {a, "label file", ""}},
         {{a, "data file", ""}},
         "Data file " + a + " is also the network file"},
        // The one input a result may replace, and no other.
        {{{a, "network file", ""}}, {{a, "destination file", "network file"}}, ""},
        {{{a, "parameter file", ""}, {a, "network file", ""}},
         {{a, "destination file", "network file"}},
         "Destination file " + a + " is also the parameter file"},
        // Results that do not exist yet, named alike.
        {{},
         {{missing, "first file", ""}, {dir.File("./missing.txt"), "second file", ""}},
         "Second file " + dir.File("./missing.txt") + " is also the first file"},
        {{},
         {{dir.File("made.txt"), "first file", ""}, {dir.File("dangling.txt"), "second file", ""}},
         "Second file " + dir.File("dangling.txt") + " is also the first file"},
        {{},
         {{a, "first file", ""}, {dir.File("soft.txt"), "second file", ""}},
         "Second file " + dir.File("soft.txt") + " is also the first file"},
        {{}, {{missing, "first file", ""}, {dir.File("other.txt"), "second file", ""}}, ""},
        // A missing input is left to its reader; devices, pipes and folders
        // are never the same file.
        {{{missing, "network file", ""}}, {{missing, "log file", ""}}, ""},
        {{{"/dev/null", "network file", ""}}, {{"/dev/null", "log file", ""}, {"/dev/null", "data file", ""}}, ""},
        {{{"/dev/stdin", "network file", ""}}, {{"/dev/stdout", "log file", ""}, {"/dev/stdout", "data file", ""}}, ""},
        {{{dir.File("pipe"), "network file", ""}}, {{dir.File("pipe"), "log file", ""}}, ""},
        {{{dir.File("sub"), "network file", ""}}, {{dir.File("sub"), "log file", ""}}, ""},
        {{{"", "network file", ""}}, {{"", "log file", ""}, {"", "data file", ""}}, ""},
        // A result through a descriptor the process does not hold for
        // writing, however spelt: the first file the run made would take
        // its number.
        {{},
         {{"/dev/fd/" + closed, "log file", ""}},
         "Unable to create file /dev/fd/" + closed + ": Bad file descriptor"},
        {{},
         {{"/proc/self/./fd/" + closed, "log file", ""}},
         "Unable to create file /proc/self/./fd/" + closed + ": Bad file descriptor"},
        {{},
         {{"/dev/fd//" + reading, "log file", ""}},
         "Unable to create file /dev/fd//" + reading + ": Bad file descriptor"},
        // The input it is, by any spelling, is named first.
        {{{b, "network file", ""}},
         {{"/dev/fd//" + reading, "log file", ""}},
         "Log file /dev/fd//" + reading + " is also the network file"},
        // Another process's descriptor is the file it holds, written in place:
        // not even the input the result replaces.
        {{{a, "network file", ""}},
         {{other.Descriptor(3), "destination file", "network file"}},
         "Destination file " + other.Descriptor(3) + " is also the network file"},
        {{{a, "network file", ""}}, {{other.Descriptor(4), "log file", ""}, {b, "data file", ""}}, ""},
    };
    for (const Case& c : cases) {
        TFileRoles roles;
        for (const File& f : c.inputs) roles.Input(f.name, f.role);
        for (const File& f : c.results) roles.Result(f.name, f.role, f.replaces);
        std::string err;
        try {
            roles.Check();
        } catch (const TException& e) {
            EXPECT_EQ(e.Category(), nullptr);
            err = *e.Message();
        }
        EXPECT_EQ(err, c.err) << c.results.back().name;
    }
    // An input through a descriptor the process does not hold, read after
    // a result was made, would be read from the result that took its
    // number: refused. Read first, it is left to its reader; one held is
    // read as it is.
    using Order = TFileRoles::Order;
    const struct {
        std::string input;
        Order order;
        std::string err;
    } orders[] = {
        {"/dev/fd//" + closed, Order::ResultsFirst,
         "Unable to open training file /dev/fd//" + closed + ": Bad file descriptor"},
        {"/dev/fd//" + closed, Order::InputsFirst, ""},
        {"/dev/fd/" + reading, Order::ResultsFirst, ""},
    };
    for (const auto& c : orders) {
        TFileRoles roles;
        roles.Input(c.input, "training file").Result(a, "log file");
        std::string err;
        try {
            roles.Check(c.order);
        } catch (const TException& e) {
            err = *e.Message();
        }
        EXPECT_EQ(err, c.err) << c.input;
    }
    EXPECT_EQ(ReadFile(a), "a");
    EXPECT_FALSE(std::filesystem::exists(missing));
    close(held);
}

namespace {

// Writes "new" into `target`, as root or as an ordinary user: status 0 when
// committed, else 1 and the reason.
TestSupport::RunResult ReplaceWithNew(const std::string& target, bool asOrdinaryUser) {
    const auto write = [&] {
        TestSupport::RunResult r;
        TOutputFile out(target);
        out.Stream() << "new";
        r.status = out.Commit() ? 0 : 1;
        r.err = out.Reason();
        return r;
    };
    return asOrdinaryUser ? TestSupport::AsOrdinaryUser(write) : write();
}

}  // namespace

// A replaced file stays what it was to its owner, as under the shell's ">":
// it keeps its owner and group as far as the user may give them (root
// always, another user a group of theirs), its access ACL and its mode,
// with the set-id bits only where both owner and group are kept.
TEST(TOutputFile, TheReplacedFileKeepsItsOwnerGroupAndAcl) {
    if (!TestSupport::CanActAsOthers()) GTEST_SKIP() << "files of other users need root";
    constexpr unsigned kNobody = TestSupport::kOrdinaryUser, kNogroup = TestSupport::kOrdinaryGroup;
    struct Case {
        std::string name;
        unsigned owner, group, mode;
        bool asOrdinaryUser;
        unsigned keptOwner, keptGroup, keptMode;
    };
    const Case cases[] = {
        {"root, another user's file", kNobody, kNogroup, 0644, false, kNobody, kNogroup, 0644},
        {"root, its own set-id file", 0, 0, 06755, false, 0, 0, 06755},
        {"root, another user's set-id file", kNobody, kNogroup, 06775, false, kNobody, kNogroup, 06775},
        {"a user, root's file of the user's group", 0, kNogroup, 02664, true, kNobody, kNogroup, 0664},
        {"a user, root's file of another group", 0, 0, 0666, true, kNobody, kNogroup, 0666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
        const std::string target = dir.File("kept.txt");
        WriteFile(target, "old");
        ASSERT_EQ(chown(target.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        const TestSupport::RunResult r = ReplaceWithNew(target, c.asOrdinaryUser);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(target), "new");
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.keptOwner);
        EXPECT_EQ(st.st_gid, c.keptGroup);
        EXPECT_EQ(st.st_mode & 07777, c.keptMode);
        EXPECT_EQ(CountEntries(dir.Path()), 1);
    }
}

// An ACL is kept whoever replaces the file (with its group class still its
// mask, not the group's bits), and a new file in a folder with a default
// ACL gets what the shell's ">" would give it there.
TEST(TOutputFile, TheReplacedFileKeepsItsAclAndANewOneGetsTheFoldersDefault) {
    if (!TestSupport::CanActAsOthers() || !TestSupport::HasAclTools())
        GTEST_SKIP() << "needs root and setfacl (Debian's acl)";
    for (bool asOrdinaryUser : {false, true}) {
        SCOPED_TRACE(asOrdinaryUser ? "as an ordinary user" : "as root");
        TempDir dir;
        ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
        const std::string target = dir.File("acl.txt");
        WriteFile(target, "old");
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        ASSERT_TRUE(TestSupport::SetAcl(target, "u:nobody:rw,g::r,o::-"));
        const std::string acl = TestSupport::AclOf(target);
        ASSERT_NE(acl.find("user:nobody:rw-"), std::string::npos) << acl;
        const TestSupport::RunResult r = ReplaceWithNew(target, asOrdinaryUser);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(target), "new");
        EXPECT_EQ(TestSupport::AclOf(target), acl);
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0660u) << "the group class is the ACL's mask";
    }

    TempDir dir;
    ASSERT_TRUE(TestSupport::SetAcl(dir.Path(), "u:nobody:rw,g::r,o::-", true));
    ASSERT_EQ(TestSupport::RunScript(": > shell.txt", dir.Path()).status, 0);
    TOutputFile out(dir.File("new.txt"));
    out.Stream() << "new";
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(TestSupport::AclOf(dir.File("new.txt")), TestSupport::AclOf(dir.File("shell.txt")));
    struct stat made, shell;
    ASSERT_EQ(stat(dir.File("new.txt").c_str(), &made), 0);
    ASSERT_EQ(stat(dir.File("shell.txt").c_str(), &shell), 0);
    EXPECT_EQ(made.st_mode & 07777, shell.st_mode & 07777);
}

// A target whose folder is made immutable after its output was opened is
// judged again before anything is renamed: no target is replaced, and the
// temporary file that the folder keeps is named in the error.
TEST(TOutputGroup, AnAttributeSetAfterOpeningIsJudgedBeforeAnyRename) {
    using TestSupport::FileAttribute;
    TempDir dir;
    std::filesystem::create_directory(dir.File("fixed"));
    if (!TestSupport::SetFileAttribute(dir.File("fixed"), FileAttribute::Immutable, true))
        GTEST_SKIP() << "immutable folders need root and a file system that has them";
    ASSERT_TRUE(TestSupport::SetFileAttribute(dir.File("fixed"), FileAttribute::Immutable, false));
    WriteFile(dir.File("a.txt"), "old a");
    WriteFile(dir.File("fixed/c.txt"), "old c");
    struct stat before;
    ASSERT_EQ(stat(dir.File("a.txt").c_str(), &before), 0);
    std::string message;
    {
        TOutputGroup group;
        group.Add(dir.File("a.txt")).Stream() << "new a";
        group.Add(dir.File("b.txt")).Stream() << "new b";
        TOutputFile& c = group.Add(dir.File("fixed/c.txt"));
        ASSERT_TRUE(c.IsOpen()) << c.Reason();
        c.Stream() << "new c";
        ASSERT_TRUE(TestSupport::SetFileAttribute(dir.File("fixed"), FileAttribute::Immutable, true));
        EXPECT_FALSE(group.Commit());
        EXPECT_EQ(group.Failed(), &c);
        EXPECT_EQ(c.Reason(), "Operation not permitted");
        message = *group.Error().Message();
    }
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.File("fixed"))) left.push_back(e.path().string());
    ASSERT_TRUE(TestSupport::SetFileAttribute(dir.File("fixed"), FileAttribute::Immutable, false));
    ASSERT_EQ(left.size(), 2u);
    const std::string temp = left[0] == dir.File("fixed/c.txt") ? left[1] : left[0];
    EXPECT_EQ(message, "Unable to write file " + dir.File("fixed/c.txt") +
                           ": Operation not permitted; the temporary file " + temp +
                           " is left: Operation not permitted");
    EXPECT_EQ(ReadFile(dir.File("a.txt")), "old a");
    EXPECT_EQ(ReadFile(dir.File("fixed/c.txt")), "old c");
    struct stat after;
    ASSERT_EQ(stat(dir.File("a.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the very file it was";
    EXPECT_EQ(CountEntries(dir.Path()), 2);
}

namespace {

// Everything of a file that a write may keep or drop, as root sees it: its
// owner, group and mode, its extended attributes with their values, and
// its file flags.
std::string KeptOf(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "none";
    std::string kept =
        std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + std::to_string(st.st_mode & 07777) + "\n";
    std::vector<char> names(static_cast<std::size_t>(std::max<ssize_t>(listxattr(path.c_str(), nullptr, 0), 0)));
    names.resize(static_cast<std::size_t>(std::max<ssize_t>(listxattr(path.c_str(), names.data(), names.size()), 0)));
    std::vector<std::string> sorted;
    for (std::size_t at = 0; at < names.size(); at += sorted.back().size() + 1) sorted.emplace_back(&names[at]);
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& name : sorted) {
        std::string value(256, '\0');
        const ssize_t n = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        kept += name + "=" + value + "\n";
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) kept += "flags " + std::to_string(flags) + "\n";
    if (fd >= 0) close(fd);
    return kept;
}

// Writes "new" into the existing file `path` as the shell's ">" does:
// false when it could not.
bool WriteAsTheShellDoes(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    const bool written = fd >= 0 && write(fd, "new", 3) == 3;
    if (fd >= 0) close(fd);
    return written;
}

// The capability cap_net_raw, effective and permitted, as setcap stores it.
std::string NetRawCapability() {
    vfs_cap_data data{};
    data.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
    data.data[0].permitted = 1u << CAP_NET_RAW;
    return std::string(reinterpret_cast<const char*>(&data), XATTR_CAPS_SZ_2);
}

}  // namespace

// A replaced file keeps what the shell's ">" keeps of it, side by side with
// a file written as ">" writes it, as root and as an ordinary user, each
// replacing their own file: its extended attributes as far as the user may
// read and set them (but its capabilities, which a write removes even as
// root), its file flags, and its set-id bits
// as the kernel leaves them after a write (kept by root, dropped for a user
// who may not keep them).
TEST(TOutputFile, TheReplacedFileKeepsWhatAWriteOfTheShellKeeps) {
    if (!TestSupport::CanActAsOthers()) GTEST_SKIP() << "files of other users need root";
    for (bool asOrdinaryUser : {false, true}) {
        for (unsigned mode : {04755u, 02755u, 02745u, 06775u, 0640u}) {
            SCOPED_TRACE(std::string(asOrdinaryUser ? "as an ordinary user, " : "as root, ") + std::to_string(mode));
            TempDir dir;
            ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
            for (const std::string name : {"replaced.txt", "written.txt"}) {
                const std::string path = dir.File(name);
                WriteFile(path, "old");
                if (asOrdinaryUser) {
                    ASSERT_EQ(chown(path.c_str(), TestSupport::kOrdinaryUser, TestSupport::kOrdinaryGroup), 0);
                }
                const std::string capability = NetRawCapability();
                if (setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0 ||
                    setxattr(path.c_str(), "trusted.note", "root's", 6, 0) != 0 ||
                    setxattr(path.c_str(), "security.capability", capability.data(), capability.size(), 0) != 0)
                    GTEST_SKIP() << "this file system takes no extended attributes";
                const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                int flags = 0;
                if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                    flags |= FS_NODUMP_FL;
                    ioctl(fd, FS_IOC_SETFLAGS, &flags);
                }
                close(fd);
                ASSERT_EQ(chmod(path.c_str(), mode), 0);
            }
            const auto both = [&] {
                TestSupport::RunResult r;
                TOutputFile out(dir.File("replaced.txt"));
                out.Stream() << "new";
                r.status = out.Commit() ? 0 : 1;
                r.err = out.Reason();
                if (!WriteAsTheShellDoes(dir.File("written.txt"))) r.status = 2;
                return r;
            };
            const TestSupport::RunResult r = asOrdinaryUser ? TestSupport::AsOrdinaryUser(both) : both();
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(ReadFile(dir.File("replaced.txt")), "new");
            // What only root may read or set (trusted.*) an ordinary user
            // cannot carry over.
            std::string kept = KeptOf(dir.File("written.txt"));
            if (asOrdinaryUser) kept.erase(kept.find("trusted.note=root's\n"), 20);
            EXPECT_EQ(KeptOf(dir.File("replaced.txt")), kept);
        }
    }
}

namespace {

// The temporary file of `target`'s output, while it is open.
std::string TempOf(const TempDir& dir, const std::string& target) {
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = e.path().filename();
        if (name.rfind(target + ".tmp", 0) == 0) return e.path();
    }
    return std::string();
}

// A file's owner, group, mode and text, to tell whether anything of it
// changed.
std::string Whole(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "none";
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + std::to_string(st.st_mode & 07777) +
           " " + std::to_string(st.st_ino) + " " + ReadFile(path);
}

}  // namespace

// A file the replaced one is swapped for while the result is written gives
// the result what it has, and nothing the first file had: what `>` would
// keep writing it. As root (security.* and trusted.* too) and as an
// ordinary user.
TEST(TOutputFile, AFileSwappedInTakesOverOnlyItsOwnAttributes) {
    if (!TestSupport::CanActAsOthers()) GTEST_SKIP() << "files of other users need root";
    for (bool asOrdinaryUser : {false, true}) {
        SCOPED_TRACE(asOrdinaryUser ? "as an ordinary user" : "as root");
        TempDir dir;
        ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
        const std::string first = dir.File("r.dat");
        WriteFile(first, "A");
        if (setxattr(first.c_str(), "user.secret", "fromA", 5, 0) != 0 ||
            setxattr(first.c_str(), "trusted.secret", "fromA", 5, 0) != 0 ||
            setxattr(first.c_str(), "security.secret", "fromA", 5, 0) != 0)
            GTEST_SKIP() << "this file system takes no extended attributes";
        ASSERT_EQ(chmod(first.c_str(), 0600), 0);
        for (const std::string name : {"b", "twin"}) {
            WriteFile(dir.File(name), "B");
            ASSERT_EQ(setxattr(dir.File(name).c_str(), "user.own", "fromB", 5, 0), 0);
            ASSERT_EQ(chmod(dir.File(name).c_str(), 0644), 0);
            if (asOrdinaryUser) {
                ASSERT_TRUE(TestSupport::GiveToOrdinaryUser(dir.File(name)));
            }
        }
        if (asOrdinaryUser) {
            ASSERT_TRUE(TestSupport::GiveToOrdinaryUser(first));
        }
        const auto run = [&] {
            TestSupport::RunResult r;
            TOutputFile out(first);
            out.Stream() << "new";
            r.status = out.Finish() ? 0 : 1;
            if (rename(dir.File("b").c_str(), first.c_str()) != 0) r.status = 2;
            if (r.status == 0) r.status = out.Commit() ? 0 : 1;
            r.err = out.Reason();
            if (!WriteAsTheShellDoes(dir.File("twin"))) r.status = 3;
            return r;
        };
        const TestSupport::RunResult r = asOrdinaryUser ? TestSupport::AsOrdinaryUser(run) : run();
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(first), "new");
        EXPECT_EQ(KeptOf(first), KeptOf(dir.File("twin")));
    }
}

// Between two steps of a run another user who may rename entries in the
// folder can move its names: the temporary file moved away and another
// file, which the run never made, put under its name, the target itself
// swapped too or not. The run changes nothing of that file, removes
// nothing, publishes nothing of it, and says where things are.
TEST(TOutputFile, ANameSwappedUnderTheRunIsNeitherChangedNorRemoved) {
    if (!TestSupport::CanActAsOthers()) GTEST_SKIP() << "files of other users need root";
    for (bool targetSwapped : {false, true}) {
        SCOPED_TRACE(targetSwapped ? "the target swapped too" : "the target as it was");
        TempDir dir;
        const std::string target = dir.File("out.dat");
        WriteFile(target, "A");
        ASSERT_EQ(chown(target.c_str(), TestSupport::kOrdinaryUser, TestSupport::kOrdinaryGroup), 0);
        ASSERT_EQ(chmod(target.c_str(), 0666), 0);
        TOutputFile out(target);
        ASSERT_TRUE(out.IsOpen());
        out.Stream() << "new";
        const std::string temp = TempOf(dir, "out.dat");
        ASSERT_FALSE(temp.empty());
        ASSERT_EQ(rename(temp.c_str(), dir.File("moved").c_str()), 0);
        WriteFile(temp, "SECRET");
        ASSERT_EQ(chown(temp.c_str(), 1, 1), 0);
        ASSERT_EQ(chmod(temp.c_str(), 0600), 0);
        if (targetSwapped) {
            ASSERT_EQ(rename(target.c_str(), dir.File("keep").c_str()), 0);
            WriteFile(target, "B");
            ASSERT_EQ(chown(target.c_str(), TestSupport::kOrdinaryUser, TestSupport::kOrdinaryGroup), 0);
        }
        const std::string secret = Whole(temp), atTarget = Whole(target);
        EXPECT_FALSE(out.Commit());
        EXPECT_EQ(*out.WriteError().Message(),
                  "Unable to write file " + target + ": another file took its name during the run; the result for " +
                      target + " was moved elsewhere during the run; " + temp + " holds a file the run did not make");
        EXPECT_EQ(Whole(temp), secret);
        EXPECT_EQ(Whole(target), atTarget);
        EXPECT_EQ(ReadFile(dir.File("moved")), "new");
    }
}

// A signal removes a temporary name only while it holds the run's own file:
// a file put there in its place stays.
TEST(TOutputFile, ASignalRemovesNoFileTheRunDidNotMake) {
    TempDir dir;
    char c = 0;
    const pid_t child = HoldInChild(
        [&](Held& held) {
            held.push_back(std::make_unique<TOutputFile>(dir.File("result.txt")));
            return held[0]->IsOpen();
        },
        c);
    ASSERT_GT(child, 0);
    ASSERT_EQ(c, 'y');
    const std::string temp = TempOf(dir, "result.txt");
    ASSERT_FALSE(temp.empty());
    ASSERT_EQ(rename(temp.c_str(), dir.File("moved").c_str()), 0);
    WriteFile(temp, "theirs");
    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFile(temp), "theirs");
}
