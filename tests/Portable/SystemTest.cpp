#include "Portable/System.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/OtherUser.h"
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

    // Followed, the link is its target.
    const Portable::FileStatus followed = Portable::StatusOf(link);
    EXPECT_EQ(followed.kind, FileKind::Regular);
    EXPECT_EQ(followed.id, target.id);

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

    // A link that points nowhere leads to nothing.
    std::filesystem::create_symlink("none", dir.File("dangling"));
    EXPECT_EQ(Portable::StatusOf(dir.File("dangling")).kind, FileKind::None);
}

TEST(NameLimit, IsTheFoldersOrNoneForAFolderThatDoesNotExist) {
    TempDir dir;
    EXPECT_GE(Portable::NameLimit(dir.Path()), 14);
    EXPECT_EQ(Portable::NameLimit(dir.File("none")), 0);
    EXPECT_GE(Portable::DefaultNameLimit(), 14);
}

TEST(WritingAFileOut, TheCreationModeIsTheMasksAndAskingLeavesIt) {
    const unsigned mode = Portable::CreationMode();
    EXPECT_EQ(mode & ~0666u, 0u);
    EXPECT_EQ(Portable::CreationMode(), mode) << "asking leaves the mask as it was";
}

namespace {

int handlerPipe = -1;

// Notes the signal as a byte: its number while the signal still has its
// handler, so that the same signal sent again at once (as `timeout` sends
// it to the program and then to its group) waits for the handler instead
// of ending the program; '!' when it has lost it.
extern "C" void Note(int signal) {
    struct sigaction now;
    sigaction(signal, nullptr, &now);
    const bool kept = (now.sa_flags & SA_SIGINFO) || (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN);
    char c = kept ? static_cast<char>(signal) : '!';
    (void)!write(handlerPipe, &c, 1);
}

bool Holds(int signal) {
    sigset_t now;
    sigprocmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, signal) == 1;
}

// Runs `child` in a child process that notes into the pipe; what it noted
// and how it ended.
template <class Child>
std::string RunNoting(Child child, int& status) {
    int notes[2];
    if (pipe(notes) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(notes[0]);
        handlerPipe = notes[1];
        child();
        _exit(0);
    }
    close(notes[1]);
    std::string noted;
    char c = 0;
    while (read(notes[0], &c, 1) == 1) noted += c;
    close(notes[0]);
    waitpid(pid, &status, 0);
    return noted;
}

}  // namespace

TEST(EndingSignals, AreHeldBackForTheScope) {
    ASSERT_FALSE(Holds(SIGTERM));
    {
        Portable::EndingSignalsHeld held;
        for (int s : TestSupport::EndingSignals()) EXPECT_TRUE(Holds(s)) << s;
        for (int s : {SIGPIPE, SIGXFSZ, SIGCHLD, SIGWINCH, SIGTSTP}) EXPECT_FALSE(Holds(s)) << s;
    }
    for (int s : TestSupport::EndingSignals()) EXPECT_FALSE(Holds(s)) << s;
}

// The handler runs once, to its end, also when the signal comes again while
// it runs, and the program then ends as the signal would, whichever ending
// signal it is; a signal the program was started with ignored stays
// ignored.
TEST(EndingSignals, TheHandlerEndsTheRunAsTheSignalWould) {
    for (int signal : TestSupport::EndingSignals()) {
        SCOPED_TRACE(signal);
        int status = 0;
        const std::string noted = RunNoting(
            [signal] {
                std::signal(SIGHUP, SIG_IGN);
                Portable::OnEndingSignals(Note);
                raise(SIGHUP);
                kill(getpid(), signal);
            },
            status);
        if (signal == SIGHUP) {
            EXPECT_TRUE(WIFEXITED(status));
            EXPECT_EQ(noted, "");
            continue;
        }
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(noted, std::string(1, static_cast<char>(signal)));
    }
}

// A fault of the program's own goes, once the handler has run, to what
// handled it before, with the fault itself.
TEST(EndingSignals, AFaultOfTheProgramsOwnIsHandedOn) {
    int status = 0;
    const std::string noted = RunNoting(
        [] {
            struct sigaction before;
            std::memset(&before, 0, sizeof before);
            before.sa_flags = SA_SIGINFO;
            before.sa_sigaction = [](int, siginfo_t* info, void*) {
                const char c = info->si_code == SEGV_ACCERR ? 'A' : '?';
                (void)!write(handlerPipe, &c, 1);
                _exit(3);
            };
            sigaction(SIGSEGV, &before, nullptr);
            Portable::OnEndingSignals(Note);
            void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile char*>(page) = 1;
        },
        status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(noted, std::string(1, static_cast<char>(SIGSEGV)) + "A");
}
