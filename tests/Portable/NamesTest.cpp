#include "Portable/Names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/OtherUser.h"
#include "support/RunProgram.h"

namespace {

namespace fs = std::filesystem;
using Portable::FileKind;
using Portable::Found;
using Portable::LinkRule;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;

Portable::FileId IdOf(const std::string& path) { return Portable::StatusOf(path).id; }

std::string Repeated(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

}  // namespace

// Each step is taken from the folder that holds it: a link's text from the
// link's own folder, "..", doubled and trailing slashes as the kernel takes
// them.
TEST(Find, ResolvesANameStepByStepAsTheKernelDoes) {
    TempDir dir;
    WriteFile(dir.File("a.txt"), "a");
    fs::create_directory(dir.File("sub"));
    WriteFile(dir.File("sub/b.txt"), "b");
    fs::create_symlink("a.txt", dir.File("rel"));
    fs::create_symlink(dir.File("sub/b.txt"), dir.File("abs"));
    fs::create_symlink("sub/made.txt", dir.File("dangling"));
    fs::create_symlink("../a.txt", dir.File("sub/up"));
    fs::create_symlink("sub", dir.File("subl"));
    fs::create_symlink("loop", dir.File("loop"));
    struct Case {
        std::string path;
        int error;
        FileKind kind;
        std::string name;    // the last step's name
        std::string folder;  // the folder it stands in
    } cases[] = {
        {dir.File("a.txt"), 0, FileKind::Regular, "a.txt", dir.Path()},
        {dir.Path() + "//sub/./../a.txt", 0, FileKind::Regular, "a.txt", dir.Path()},
        {dir.File("none"), 0, FileKind::None, "none", dir.Path()},
        {dir.File("rel"), 0, FileKind::Regular, "a.txt", dir.Path()},
        {dir.File("abs"), 0, FileKind::Regular, "b.txt", dir.File("sub")},
        {dir.File("dangling"), 0, FileKind::None, "made.txt", dir.File("sub")},
        {dir.File("sub/up"), 0, FileKind::Regular, "a.txt", dir.Path()},
        {dir.File("subl/b.txt"), 0, FileKind::Regular, "b.txt", dir.File("sub")},
        {dir.File("sub/"), 0, FileKind::Folder, ".", dir.File("sub")},
        {dir.File("subl/"), 0, FileKind::Folder, ".", dir.File("sub")},
        {dir.File("sub/.."), 0, FileKind::Folder, ".", dir.Path()},
        {"/", 0, FileKind::Folder, ".", "/"},
        {dir.File("no/x"), ENOENT, FileKind::None, "", ""},
        {dir.File("a.txt/x"), ENOTDIR, FileKind::None, "", ""},
        {dir.File("a.txt/"), ENOTDIR, FileKind::None, "", ""},
        {dir.File("loop"), ELOOP, FileKind::None, "", ""},
        {"", ENOENT, FileKind::None, "", ""},
        {std::string(PATH_MAX, '/'), ENAMETOOLONG, FileKind::None, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 100));
        Found found;
        ASSERT_EQ(Portable::Find(c.path, LinkRule::Protected, found), c.error);
        if (c.error) continue;
        EXPECT_EQ(found.status.kind, c.kind);
        EXPECT_EQ(found.name, c.name);
        EXPECT_EQ(found.descriptor, -1);
        EXPECT_FALSE(found.kernelLink);
        EXPECT_EQ(Portable::StatusOfDescriptor(found.folder.IsOpen() ? found.folder.Get() : found.file.Get()).id,
                  IdOf(c.folder));
        if (c.kind == FileKind::None) {
            EXPECT_EQ(found.status.error, ENOENT);
        } else {
            EXPECT_EQ(Portable::StatusOfDescriptor(found.file.Get()).id, IdOf(c.path));
        }
    }
}

// A chain of links, each text within the system's path limit, is followed
// however long the texts would be joined: each step needs only its own.
TEST(Find, FollowsAChainOfLinksWhoseJoinedTextIsLongerThanAPath) {
    TempDir dir;
    fs::create_directory(dir.File("d"));
    const std::string ups = Repeated("d/../", 800) + "d/..";
    fs::create_symlink(ups + "/lk2", dir.File("lk1"));
    fs::create_symlink(ups + "/long2.dat", dir.File("lk2"));
    ASSERT_GT(2 * ups.size(), static_cast<std::size_t>(PATH_MAX));
    Found found;
    ASSERT_EQ(Portable::Find(dir.File("lk1"), LinkRule::Protected, found), 0);
    EXPECT_EQ(found.status.kind, FileKind::None);
    EXPECT_EQ(found.name, "long2.dat");
    EXPECT_EQ(Portable::StatusOfDescriptor(found.folder.Get()).id, IdOf(dir.Path()));
    // A link text is read whole, however long it is and whatever size the
    // system reports for it.
    const std::string deep = dir.File(std::string(200, 'e'));
    fs::create_directory(deep);
    const std::string file = deep + "/" + std::string(200, 'n');
    WriteFile(file, "x");
    fs::create_symlink(file, dir.File("long"));
    ASSERT_EQ(Portable::Find(dir.File("long"), LinkRule::Protected, found), 0);
    EXPECT_EQ(found.name, std::string(200, 'n'));
    EXPECT_EQ(Portable::StatusOfDescriptor(found.file.Get()).id, IdOf(file));
}

// A link of /proc is followed by the kernel, not by its text; an entry of
// the process's own descriptor folder is the descriptor, however the name
// leads there.
TEST(Find, KnowsTheProcessesDescriptorsByWhatTheyAre) {
    TempDir dir;
    const std::string gone = dir.File("gone.txt");
    WriteFile(gone, "x");
    const int held = open(gone.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    unlink(gone.c_str());
    fs::create_symlink("/dev/fd", dir.File("fdl"));
    const std::string number = std::to_string(held);
    for (const std::string& path : std::vector<std::string>{"/dev/fd/" + number, "/proc/self/fd/" + number,
                                                            "/dev/fd//" + number, "/proc/self/./fd/" + number,
                                                            dir.File("fdl/" + number), "/proc/thread-self/fd/" + number,
                                                            "/proc/" + std::to_string(getpid()) + "/fd/" + number}) {
        SCOPED_TRACE(path);
        Found found;
        ASSERT_EQ(Portable::Find(path, LinkRule::Protected, found), 0);
        EXPECT_EQ(found.descriptor, held);
    }
    Found out;
    ASSERT_EQ(Portable::Find("/dev/stdout", LinkRule::Protected, out), 0);
    EXPECT_EQ(out.descriptor, 1);
    // Another process's descriptor: what the kernel holds, though its text
    // names a file that is gone.
    const TestSupport::OtherProcess holder("exec 3<> held.txt; rm held.txt", dir.Path());
    Found theirs;
    ASSERT_EQ(Portable::Find(holder.Descriptor(3), LinkRule::Protected, theirs), 0);
    EXPECT_TRUE(theirs.kernelLink);
    EXPECT_EQ(theirs.descriptor, -1);
    EXPECT_EQ(theirs.status.kind, FileKind::Regular);
    EXPECT_FALSE(fs::exists(dir.File("held.txt")));
    close(held);
}

// The process's own descriptor folder is known by what it is, by any name:
// its entries are the descriptors the process holds, not files to replace.
TEST(Find, TheOwnDescriptorFolderIsKnownByWhatItIs) {
    TempDir dir;
    fs::create_symlink("/dev/fd", dir.File("fdl"));
    fs::create_symlink("/proc/self", dir.File("ps"));
    const int held = open(dir.Path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string number = std::to_string(held);
    const std::string pid = std::to_string(getpid());
    for (const std::string& folder :
         std::vector<std::string>{"/proc/self/fd", "/dev/fd", "/dev//fd", "/proc/thread-self/fd",
                                  "/proc/" + pid + "/fd", "/proc/" + pid + "/task/" + pid + "/fd", "/proc/self/fd/.",
                                  "/proc/self/../self/fd", dir.File("fdl"), dir.File("ps/fd")}) {
        Found found;
        ASSERT_EQ(Portable::Find(folder + "/" + number, LinkRule::Protected, found), 0) << folder;
        EXPECT_EQ(found.descriptor, held) << folder;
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
        Found found;
        const int error = Portable::Find(folder + "/" + number, LinkRule::Protected, found);
        EXPECT_TRUE(error != 0 || found.descriptor < 0) << folder;
    }
    close(held);
}

// In a folder everyone may write that keeps its files to their owners (as
// /tmp), a link is followed only when it is the following user's own or the
// folder owner's: at any step, whatever the machine's setting.
TEST(Find, KeepsTheProtectedLinksRule) {
    if (!TestSupport::CanActAsOthers()) GTEST_SKIP() << "only root can give links to another user";
    TempDir dir;
    WriteFile(dir.File("target.txt"), "t");
    const auto folder = [&](const std::string& name, unsigned mode, bool theirs) {
        fs::create_directory(dir.File(name));
        chmod(dir.File(name).c_str(), mode);
        if (theirs) TestSupport::GiveToOrdinaryUser(dir.File(name));
    };
    const auto link = [&](const std::string& name, bool theirs) {
        fs::create_symlink(dir.File("target.txt"), dir.File(name));
        if (theirs) TestSupport::GiveToOrdinaryUser(dir.File(name));
    };
    folder("sticky", 01777, false);
    folder("open", 0777, false);
    folder("closed", 01775, false);
    folder("owned", 01777, true);
    link("sticky/theirs", true);
    link("sticky/mine", false);
    link("open/theirs", true);
    link("closed/theirs", true);
    link("owned/owners", true);
    fs::create_symlink("sticky/theirs", dir.File("chain"));
    fs::create_symlink("sticky", dir.File("stickyl"));
    struct Case {
        std::string path;
        int error;
    } cases[] = {
        {"sticky/theirs", EACCES}, {"chain", EACCES},    {"stickyl/theirs", EACCES}, {"sticky/mine", 0},
        {"open/theirs", 0},        {"closed/theirs", 0}, {"owned/owners", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Found found;
        EXPECT_EQ(Portable::Find(dir.File(c.path), LinkRule::Protected, found), c.error);
        if (c.error == 0) {
            EXPECT_EQ(Portable::StatusOfDescriptor(found.file.Get()).id, IdOf(dir.File("target.txt")));
        }
        // To know what an input is, every link is followed.
        EXPECT_EQ(Portable::Find(dir.File(c.path), LinkRule::Any, found), 0);
    }
}

TEST(WritingAFileOut, MakesAPrivateTempFileInAHeldFolderAndRenamesItOverTheTarget) {
    TempDir dir;
    WriteFile(dir.File("out.txt"), "old");
    Found found;
    ASSERT_EQ(Portable::Find(dir.File("out.txt"), LinkRule::Protected, found), 0);
    std::string pattern = "out.txt.tmpXXXXXX";
    int fd = -1;
    ASSERT_EQ(Portable::MakeTempFileAt(found.folder, pattern, fd), 0);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(pattern.find("XXXXXX"), std::string::npos) << pattern;
    EXPECT_EQ(pattern.rfind("out.txt.tmp", 0), 0u);
    EXPECT_EQ(Portable::StatusOf(dir.File(pattern)).mode, 0600u);
    EXPECT_EQ(Portable::WriteAll(fd, "new text", 8), 0);
    EXPECT_EQ(Portable::CloseFile(fd), 0);
    EXPECT_EQ(Portable::RenameAt(found.folder, pattern, "out.txt"), 0);
    Portable::SyncFolderAt(found.folder);
    EXPECT_EQ(ReadFile(dir.File("out.txt")), "new text");
    EXPECT_FALSE(fs::exists(dir.File(pattern)));
    // Failures answer the system's error number.
    EXPECT_EQ(Portable::RenameAt(found.folder, pattern, "out.txt"), ENOENT);
    EXPECT_EQ(Portable::RemoveAt(found.folder, pattern), ENOENT);
    EXPECT_EQ(Portable::OpenToWriteAt(found.folder, "none", fd), ENOENT);
    EXPECT_EQ(Portable::RemoveAt(found.folder, "out.txt"), 0);
    EXPECT_GE(Portable::NameLimitAt(found.folder), 14);
}

// Decided as open decides, with the effective ids: root may write a
// read-only file, another user may not; a sticky folder keeps a file to
// its owner.
TEST(WritingAFileOut, WhetherAFileMayBeWrittenOrReplacedIsTheKernels) {
    TempDir dir;
    WriteFile(dir.File("ro.txt"), "r");
    ASSERT_EQ(chmod(dir.File("ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 01777), 0);
    Found found;
    ASSERT_EQ(Portable::Find(dir.File("ro.txt"), LinkRule::Protected, found), 0);
    EXPECT_EQ(Portable::WritableAt(found.folder, "ro.txt"), TestSupport::CanActAsOthers() ? 0 : EACCES);
    EXPECT_EQ(Portable::ReplaceableAt(found.folder, found.status), 0);
    if (!TestSupport::CanActAsOthers()) return;
    const TestSupport::RunResult asOther = TestSupport::AsOrdinaryUser([&] {
        TestSupport::RunResult r;
        r.status = Portable::WritableAt(found.folder, "ro.txt");
        r.out = std::to_string(Portable::ReplaceableAt(found.folder, found.status));
        return r;
    });
    EXPECT_EQ(asOther.status, EACCES);
    EXPECT_EQ(asOther.out, std::to_string(EPERM));
}
