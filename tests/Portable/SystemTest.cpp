#include "Portable/System.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/RunProgram.h"

using Portable::FileKind;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;

TEST(CheckedArithmetic, FailsExactlyWhenTheTrueValueDoesNotFit) {
    struct Case {
        long a, b;
        bool sumFits, productFits;
    } cases[] = {
        {LONG_MAX, 0, true, true},
        {LONG_MAX, 1, false, true},
        {LONG_MIN, -1, false, false},  // -LONG_MIN does not fit either
        {LONG_MIN, 1, true, true},
        {LONG_MIN, 2, true, false},
        {LONG_MAX, -1, true, true},
        {1L << 31, 1L << 31, true, true},
        {1L << 32, 1L << 31, true, false},    // 2^63
        {-(1L << 32), 1L << 31, true, true},  // -2^63 = LONG_MIN
        {3037000500L, 3037000500L, true, false},
        {3037000499L, 3037000499L, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        long sum = 0;
        long product = 0;
        EXPECT_EQ(Portable::CheckedAdd(c.a, c.b, sum), c.sumFits);
        if (c.sumFits) {
            EXPECT_EQ(sum, c.a + c.b);
        }
        EXPECT_EQ(Portable::CheckedMul(c.a, c.b, product), c.productFits);
        if (c.productFits) {
            EXPECT_EQ(product, c.a * c.b);
        }
    }
    unsigned long long u = 0;
    EXPECT_TRUE(Portable::CheckedAdd(~0ULL - 1, 1ULL, u));
    EXPECT_EQ(u, ~0ULL);
    EXPECT_FALSE(Portable::CheckedAdd(~0ULL, 1ULL, u));
    EXPECT_FALSE(Portable::CheckedMul(1ULL << 32, 1ULL << 32, u));
    EXPECT_TRUE(Portable::CheckedMul(0ULL, ~0ULL, u));
    EXPECT_EQ(u, 0ULL);
}

TEST(PhysicalMemory, IsKnownHere) {
    EXPECT_GT(Portable::PhysicalMemory(), 0ULL);
    EXPECT_LT(Portable::PhysicalMemory(), ~0ULL);
}

TEST(FileStatus, TellsKindSizeModeAndTheFileALinkLeadsTo) {
    TempDir dir;
    const std::string file = dir.File("a.txt");
    const std::string link = dir.File("link");
    WriteFile(file, "12345");
    std::filesystem::permissions(file, std::filesystem::perms(0640));
    std::filesystem::create_symlink("a.txt", link);

    const Portable::FileStatus target = Portable::StatusOf(file);
    EXPECT_EQ(target.kind, FileKind::Regular);
    EXPECT_EQ(target.size, 5);
    EXPECT_EQ(target.mode, 0640u);

    // Followed, the link is its target; taken as it is, a file of its own.
    const Portable::FileStatus followed = Portable::StatusOf(link);
    EXPECT_EQ(followed.kind, FileKind::Regular);
    EXPECT_EQ(followed.id, target.id);
    const Portable::FileStatus itself = Portable::LinkStatusOf(link);
    EXPECT_EQ(itself.kind, FileKind::Link);
    EXPECT_NE(itself.id, target.id);
    EXPECT_EQ(Portable::LinkText(link), "a.txt");
    EXPECT_EQ(Portable::LinkText(file), std::nullopt);
    EXPECT_EQ(Portable::LinkStatusOf(file).id, target.id);

    // Two names of one file are one file; a copy is another.
    const std::string hard = dir.File("hard");
    std::filesystem::create_hard_link(file, hard);
    EXPECT_EQ(Portable::StatusOf(hard).id, target.id);
    WriteFile(dir.File("copy"), "12345");
    EXPECT_NE(Portable::StatusOf(dir.File("copy")).id, target.id);

    EXPECT_EQ(Portable::StatusOf(dir.Path()).kind, FileKind::Folder);
    EXPECT_EQ(Portable::StatusOf("/dev/null").kind, FileKind::Special);
    const Portable::FileStatus missing = Portable::StatusOf(dir.File("none"));
    EXPECT_EQ(missing.kind, FileKind::None);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(Portable::StatusOf(dir.File("a.txt/x")).error, ENOTDIR);

    // A link that points nowhere is a link, and leads to nothing.
    std::filesystem::create_symlink("none", dir.File("dangling"));
    EXPECT_EQ(Portable::LinkStatusOf(dir.File("dangling")).kind, FileKind::Link);
    EXPECT_EQ(Portable::StatusOf(dir.File("dangling")).kind, FileKind::None);
}

// The kernel's descriptor links report a size shorter than their text.
TEST(FileStatus, ALinkTextIsReadWhole) {
    TempDir dir;
    std::filesystem::create_directory(dir.File(std::string(200, 'd')));
    for (const std::string& file : {std::string(1, 'n'), std::string(63, 'n'), std::string(64, 'n'),
                                    std::string(65, 'n'), std::string(200, 'd') + "/" + std::string(200, 'n')}) {
        const std::string name = dir.File(file);
        WriteFile(name, "x");
        const int fd = open(name.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(Portable::LinkText("/proc/self/fd/" + std::to_string(fd)), name);
        EXPECT_EQ(Portable::StatusOfDescriptor(fd).id, Portable::StatusOf(name).id);
        close(fd);
        const std::string link = dir.File("link");
        std::filesystem::create_symlink(name, link);
        EXPECT_EQ(Portable::LinkText(link), name);
        std::filesystem::remove(link);
    }
}

// The process's own descriptor folder is known by what it is, by any name.
TEST(FileStatus, TheOwnDescriptorFolderIsKnownByWhatItIs) {
    TempDir dir;
    std::filesystem::create_symlink("/dev/fd", dir.File("fdl"));
    std::filesystem::create_symlink("/proc/self", dir.File("ps"));
    const std::string pid = std::to_string(getpid());
    for (const std::string& folder :
         std::vector<std::string>{"/proc/self/fd", "/dev/fd", "/dev/fd/", "/dev//fd", "/proc/thread-self/fd",
                                  "/proc/" + pid + "/fd", "/proc/" + pid + "/task/" + pid + "/fd", "/proc/self/fd/.",
                                  "/proc/self/../self/fd", dir.File("fdl"), dir.File("ps/fd")}) {
        EXPECT_TRUE(Portable::IsOwnDescriptorFolder(folder)) << folder;
    }
    // Another process's descriptors, also one that holds its own descriptor
    // folder under every number this process could hold a folder by; other
    // folders of /proc, other folders.
    std::string script = "exec 9< /proc/self/fd";
    for (int n = 3; n < 256; ++n)
        if (n != 9) script += "; exec " + std::to_string(n) + "<&9";
    const TestSupport::OtherProcess other(script, dir.Path());
    for (const std::string& folder : std::vector<std::string>{
             "/proc/" + std::to_string(getppid()) + "/fd", other.DescriptorFolder(), "/proc/self", "/proc/self/fdinfo",
             "/proc", "/dev", dir.Path(), dir.File("none"), "/dev/null", ""}) {
        EXPECT_FALSE(Portable::IsOwnDescriptorFolder(folder)) << folder;
    }
}

TEST(NameLimit, IsTheFoldersOrNoneForAFolderThatDoesNotExist) {
    TempDir dir;
    EXPECT_GE(Portable::NameLimit(dir.Path()), 14);
    EXPECT_EQ(Portable::NameLimit(dir.File("none")), 0);
    EXPECT_GE(Portable::DefaultNameLimit(), 14);
    EXPECT_GT(Portable::PathLimit(), Portable::DefaultNameLimit());
}

TEST(WritingAFileOut, MakesAPrivateTempFileBesideAndRenamesItOverTheTarget) {
    TempDir dir;
    const std::string target = dir.File("out.txt");
    WriteFile(target, "old");
    std::string pattern = dir.File("out.txt.tmpXXXXXX");
    int fd = -1;
    ASSERT_EQ(Portable::MakeTempFile(pattern, fd), 0);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(pattern.find("XXXXXX"), std::string::npos) << pattern;
    EXPECT_EQ(pattern.rfind(dir.File("out.txt.tmp"), 0), 0u);
    EXPECT_EQ(Portable::StatusOf(pattern).mode, 0600u);

    EXPECT_EQ(Portable::WriteAll(fd, "new text", 8), 0);
    EXPECT_EQ(Portable::SetMode(fd, 0644), 0);
    EXPECT_EQ(Portable::SyncFile(fd), 0);
    EXPECT_EQ(Portable::CloseFile(fd), 0);
    EXPECT_EQ(Portable::StatusOf(pattern).mode, 0644u);
    EXPECT_EQ(Portable::Rename(pattern, target), 0);
    Portable::SyncFolder(dir.Path());
    EXPECT_EQ(ReadFile(target), "new text");
    EXPECT_EQ(Portable::StatusOf(pattern).kind, FileKind::None);

    // Failures answer the system's error number.
    EXPECT_EQ(Portable::Rename(pattern, target), ENOENT);
    EXPECT_EQ(Portable::RemoveFile(pattern), ENOENT);
    std::string nowhere = dir.File("no/such/x.tmpXXXXXX");
    EXPECT_EQ(Portable::MakeTempFile(nowhere, fd), ENOENT);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(Portable::OpenToWrite(dir.File("none"), fd), ENOENT);
    EXPECT_EQ(Portable::RemoveFile(target), 0);
    EXPECT_EQ(Portable::StatusOf(target).kind, FileKind::None);

    const unsigned mode = Portable::CreationMode();
    EXPECT_EQ(mode & ~0666u, 0u);
    EXPECT_EQ(Portable::CreationMode(), mode) << "asking leaves the mask as it was";
}

TEST(WritingAFileOut, AnExistingSpecialFileIsOpenedAsItIs) {
    int fd = -1;
    ASSERT_EQ(Portable::OpenToWrite("/dev/null", fd), 0);
    EXPECT_EQ(Portable::WriteAll(fd, "gone", 4), 0);
    EXPECT_EQ(Portable::CloseFile(fd), 0);
}

namespace {

int handlerPipe = -1;

extern "C" void NoteAndRaise(int signal) {
    // While the handler runs the signal keeps its handler, so that the same
    // signal sent again at once (as `timeout` sends it to the program and
    // then to its group) waits for it instead of ending the program: noted
    // as the signal's number, else as '!'.
    struct sigaction now;
    sigaction(signal, nullptr, &now);
    char c = now.sa_handler == NoteAndRaise ? static_cast<char>('0' + signal) : '!';
    (void)!write(handlerPipe, &c, 1);
    Portable::RaiseSignal(signal);
}

bool Holds(int signal) {
    sigset_t now;
    sigprocmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, signal) == 1;
}

}  // namespace

TEST(EndingSignals, AreHeldBackForTheScope) {
    ASSERT_FALSE(Holds(SIGTERM));
    {
        Portable::EndingSignalsHeld held;
        for (int s : {SIGINT, SIGTERM, SIGHUP}) EXPECT_TRUE(Holds(s)) << s;
        EXPECT_FALSE(Holds(SIGUSR1));
    }
    for (int s : {SIGINT, SIGTERM, SIGHUP}) EXPECT_FALSE(Holds(s)) << s;
}

// The handler runs once, to its end, also when the signal comes again while
// it runs, and the program then ends with the signal's status; a signal the
// program was started with ignored stays ignored.
TEST(EndingSignals, TheHandlerEndsTheRunWithTheSignalsStatus) {
    int notes[2];
    ASSERT_EQ(pipe(notes), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(notes[0]);
        handlerPipe = notes[1];
        std::signal(SIGHUP, SIG_IGN);
        Portable::OnEndingSignals(NoteAndRaise);
        raise(SIGHUP);
        raise(SIGTERM);
        _exit(0);
    }
    close(notes[1]);
    std::string noted;
    char c = 0;
    while (read(notes[0], &c, 1) == 1) noted += c;
    close(notes[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(noted, std::string(1, static_cast<char>('0' + SIGTERM)));
}
