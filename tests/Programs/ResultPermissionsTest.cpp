// Results that the kernel would not let a program open for writing: named
// through a link another user planted in a shared sticky folder, or a file
// the user running the program may not write. Every program refuses them
// before it reads or makes anything, in its own words for an output it
// cannot create.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Programs/fuzzynew.h"
#include "Programs/labeldump.h"
#include "Programs/netemit.h"
#include "Programs/netlearn.h"
#include "Programs/netquery.h"
#include "Programs/protolist.h"
#include "Programs/protopairs.h"
#include "Programs/ruleinsert.h"
#include "Programs/rulemine.h"
#include "Programs/shapeset.h"
#include "Programs/simplenew.h"
#include "Programs/tabexport.h"
#include "support/FileRoles.h"
#include "support/OtherUser.h"
#include "support/RunInProcess.h"

namespace {

namespace fs = std::filesystem;
using TestSupport::FolderContents;
using TestSupport::PutRoleInputs;
using TestSupport::ReadFile;
using TestSupport::RunResult;
using TestSupport::TempDir;
using TestSupport::WriteFile;

// A run naming its result "$OUT", refused with `err` (where "$OUT" stands
// for the result and "$WHY" for the reason).
struct Case {
    const Shell::Program& program;
    std::vector<std::string> args;  // "run.par" when empty
    std::string parameters;
    std::string err;
};

std::string Put(std::string text, const std::string& mark, const std::string& value) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
}

std::string Learn(const std::string& destination, const std::string& log) {
    return "WeightFile \"net.nvn\" DestinationFile \"" + destination + "\" TrainingFile \"train.dat\" LogFile \"" +
           log +
           "\" Epochs 1 RecallMethod \"OneOfN\" SensitivityThreshold 0.6 ErrorThreshold 0.5 "
           "LearningRateOne 0.5 LearningRateTwo 0.5 RuleClustering \"Linear\"\n";
}

std::string Query(const std::string& output) {
    return "WeightFile \"net.nvn\" RecallFile \"recall.dat\" OutputFile \"" + output + "\"\n";
}

std::string Shapes(const std::string& input, const std::string& output) {
    return "LabelFile \"labels.lab\" MFType \"Triangular\" InputMFSetFile \"" + input + "\" OutputMFSetFile \"" +
           output + "\"\n";
}

// Every program, each of its results in turn.
std::vector<Case> EveryResult() {
    return {
        {Programs::Fuzzynew(),
         {},
         "Inputs 1 InputMF {2} Rules 1 OutputMF {2} Outputs 1 FileName \"$OUT\"\n",
         "Unable to create file $OUT: $WHY\n"},
        {Programs::Labeldump(), {"net.efn", "$OUT"}, "", "Unable to open file $OUT: $WHY\n"},
        {Programs::Rulemine(), {"net.efn", "labels.lab", "$OUT"}, "", "Unable to open file $OUT: $WHY\n"},
        {Programs::Shapeset(),
         {},
         Shapes("$OUT", "out.mf"),
         "unable to open input MF set list file for writing $OUT: $WHY\n"},
        {Programs::Shapeset(),
         {},
         Shapes("in.mf", "$OUT"),
         "unable to open output MF set list for writing $OUT: $WHY\n"},
        {Programs::Ruleinsert(), {"rules.rul", "$OUT", "4"}, "", "Unable to create file $OUT: $WHY\n"},
        {Programs::Simplenew(),
         {},
         "Inputs 2 Hidden 1 Outputs 1 FileName \"$OUT\"\n",
         "Unable to create file $OUT: $WHY\n"},
        {Programs::Protolist(), {"net.svn", "$OUT"}, "", "Unable to create file $OUT: $WHY\n"},
        {Programs::Protopairs(), {"net.nvn", "$OUT"}, "", "Unable to create file $OUT: $WHY\n"},
        {Programs::Netlearn(), {}, Learn("$OUT", "train.log"), "\nUnable to create file $OUT: $WHY\n"},
        {Programs::Netlearn(), {}, Learn("trained.nvn", "$OUT"), "\nUnable to open log file $OUT for output: $WHY\n"},
        {Programs::Netquery(), {}, Query("$OUT"), "Unable to create file $OUT: $WHY\n"},
        {Programs::Netquery(), {}, Query("x.dat") + "DestinationFile \"$OUT\"\n", "Unable to create file $OUT: $WHY\n"},
        {Programs::Tabexport(),
         {},
         "SourceFile \"data.dat\" DestinationFile \"$OUT\" RelationName \"r\" InputNames {\"a\", \"b\"}\n",
         "Unable to create file $OUT: $WHY\n"},
    };
}

RunResult RunCase(const TempDir& dir, const Case& c, const std::string& out) {
    if (!c.parameters.empty()) WriteFile(dir.File("run.par"), Put(c.parameters, "$OUT", out));
    std::vector<std::string> args = c.args.empty() ? std::vector<std::string>{"run.par"} : c.args;
    for (std::string& arg : args) arg = Put(arg, "$OUT", out);
    return TestSupport::RunInProcess("program", c.program, args, dir.Path());
}

// What a folder and the folders in it hold.
std::map<std::string, std::string> Everything(const TempDir& dir, const std::vector<std::string>& folders) {
    std::map<std::string, std::string> all = FolderContents(dir);
    for (const std::string& folder : folders) {
        for (const auto& entry : fs::directory_iterator(dir.File(folder))) {
            const std::string name = folder + "/" + entry.path().filename().string();
            all[name] =
                entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string() : ReadFile(entry.path().string());
        }
    }
    return all;
}

// A folder of `dir` everyone may write that keeps its files to their owners
// (as /tmp); the ordinary user's when `theirs`.
void SharedFolder(const TempDir& dir, const std::string& name, bool theirs = false) {
    fs::create_directory(dir.File(name));
    ASSERT_EQ(chmod(dir.File(name).c_str(), 01777), 0);
    if (theirs) {
        ASSERT_TRUE(TestSupport::GiveToOrdinaryUser(dir.File(name)));
    }
}

// A link `name` of `dir` to `target`; the ordinary user's when `theirs`.
void Link(const TempDir& dir, const std::string& target, const std::string& name, bool theirs) {
    fs::create_symlink(target, dir.File(name));
    if (theirs) {
        ASSERT_TRUE(TestSupport::GiveToOrdinaryUser(dir.File(name)));
    }
}

}  // namespace

// A link planted by another user in a folder everyone may write (as /tmp),
// leading to a file of the user who runs the program: the kernel's
// protected-links rule would not follow it, whatever the machine's setting,
// at any step of a chain of links.
TEST(ResultPermissionsTest, ALinkPlantedInASharedFolderIsNotFollowed) {
    if (!TestSupport::CanActAsOthers()) GTEST_SKIP() << "only root can plant a link owned by another user";
    for (const Case& c : EveryResult()) {
        for (const std::string out : {"shared/result.dat", "mine.dat"}) {
            SCOPED_TRACE(c.err + " " + out);
            TempDir dir;
            PutRoleInputs(dir);
            WriteFile(dir.File("config"), "secret");
            SharedFolder(dir, "shared");
            Link(dir, dir.File("config"), "shared/result.dat", true);
            // The user's own link to the planted one.
            Link(dir, "shared/result.dat", "mine.dat", false);
            if (!c.parameters.empty()) WriteFile(dir.File("run.par"), Put(c.parameters, "$OUT", out));
            const std::map<std::string, std::string> before = Everything(dir, {"shared"});
            const RunResult r = RunCase(dir, c, out);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, Put(Put(c.err, "$OUT", out), "$WHY", "Permission denied"));
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(Everything(dir, {"shared"}), before);
        }
    }
}

// netemit names its results after the class, in the current folder.
TEST(ResultPermissionsTest, NetemitFollowsNoLinkPlantedInASharedFolder) {
    if (!TestSupport::CanActAsOthers()) GTEST_SKIP() << "only root can plant a link owned by another user";
    TempDir dir;
    PutRoleInputs(dir);
    WriteFile(dir.File("config"), "secret");
    SharedFolder(dir, "shared");
    Link(dir, dir.File("config"), "shared/Fruit.py", true);
    const std::map<std::string, std::string> before = Everything(dir, {"shared"});
    const RunResult r =
        TestSupport::RunInProcess("netemit", Programs::Netemit(), {"../net.svn", "Fruit", "PY"}, dir.File("shared"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to create file Fruit.py: Permission denied\n");
    EXPECT_EQ(Everything(dir, {"shared"}), before);
}

// A link owned by the user who follows it, or by the shared folder's owner,
// is followed as ever: the file it leads to is replaced and the link stays.
TEST(ResultPermissionsTest, ALinkOfTheUserOrOfTheFoldersOwnerIsFollowed) {
    if (!TestSupport::CanActAsOthers()) GTEST_SKIP() << "only root can give a folder to another user";
    TempDir dir;
    PutRoleInputs(dir);
    WriteFile(dir.File("config"), "secret");
    SharedFolder(dir, "shared");
    Link(dir, dir.File("config"), "shared/mine.dat", false);
    SharedFolder(dir, "theirs", true);
    Link(dir, dir.File("config"), "theirs/owners.dat", true);
    const std::string exemplars = ReadFile(TestSupport::DataFile("svorn_3nodes_exemplars.dat"));
    for (const std::string link : {"shared/mine.dat", "theirs/owners.dat"}) {
        SCOPED_TRACE(link);
        WriteFile(dir.File("config"), "secret");
        const RunResult r =
            TestSupport::RunInProcess("protolist", Programs::Protolist(), {"net.svn", link}, dir.Path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(fs::is_symlink(dir.File(link)));
        EXPECT_EQ(ReadFile(dir.File("config")), exemplars);
    }
}

// A file the user could not open for writing, which a rename would reach
// past: read-only, or another user's in a folder everyone may write. One
// that a sticky folder keeps to its owner cannot be replaced either, nor a
// file in a folder the user may not write, where the temporary file would
// be made.
TEST(ResultPermissionsTest, AFileTheUserMayNotWriteIsNotReplaced) {
    for (const Case& c : EveryResult()) {
        struct Out {
            std::string name, why;
        };
        std::vector<Out> outs = {{"ro/out.dat", "Permission denied"},
                                 {"fixed/open.dat", "Permission denied"},
                                 {"fixed/new.dat", "Permission denied"}};
        if (TestSupport::CanActAsOthers()) {
            outs.push_back({"w/theirs.dat", "Permission denied"});
            outs.push_back({"w/open.dat", "Operation not permitted"});
        }
        for (const Out& out : outs) {
            SCOPED_TRACE(c.err + " " + out.name);
            TempDir dir;
            PutRoleInputs(dir);
            // The run's other results may be made beside its inputs.
            ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
            // Read-only, the user's own (the one the run acts as).
            fs::create_directory(dir.File("ro"));
            ASSERT_EQ(chmod(dir.File("ro").c_str(), 0777), 0);
            WriteFile(dir.File("ro/out.dat"), "KEEP");
            ASSERT_EQ(chmod(dir.File("ro/out.dat").c_str(), 0444), 0);
            // In a folder the user may not write, where no temporary file
            // can be made: one the user may write in place, one to be made.
            fs::create_directory(dir.File("fixed"));
            WriteFile(dir.File("fixed/open.dat"), "KEEP");
            ASSERT_EQ(chmod(dir.File("fixed/open.dat").c_str(), 0666), 0);
            // Another user's, in a shared sticky folder: one only its owner
            // may write, and one everyone may write but only its owner
            // replace.
            SharedFolder(dir, "w");
            WriteFile(dir.File("w/theirs.dat"), "KEEP");
            WriteFile(dir.File("w/open.dat"), "KEEP");
            ASSERT_EQ(chmod(dir.File("w/open.dat").c_str(), 0666), 0);
            if (TestSupport::CanActAsOthers()) {
                ASSERT_TRUE(TestSupport::GiveToOrdinaryUser(dir.File("ro")));
                ASSERT_TRUE(TestSupport::GiveToOrdinaryUser(dir.File("ro/out.dat")));
                ASSERT_TRUE(TestSupport::GiveToOrdinaryUser(dir.File("fixed")));
            }
            ASSERT_EQ(chmod(dir.File("fixed").c_str(), 0555), 0);
            if (!c.parameters.empty()) {
                WriteFile(dir.File("run.par"), Put(c.parameters, "$OUT", out.name));
                ASSERT_EQ(chmod(dir.File("run.par").c_str(), 0644), 0);
            }
            const std::map<std::string, std::string> before = Everything(dir, {"ro", "fixed", "w"});
            const RunResult r = TestSupport::AsOrdinaryUser([&] { return RunCase(dir, c, out.name); });
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, Put(Put(c.err, "$OUT", out.name), "$WHY", out.why));
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(Everything(dir, {"ro", "fixed", "w"}), before);
        }
    }
}

// Root may write a read-only file, as open lets it; the new file keeps the
// old one's mode.
TEST(ResultPermissionsTest, RootStillReplacesAReadOnlyFile) {
    if (!TestSupport::CanActAsOthers()) GTEST_SKIP() << "runs as root";
    TempDir dir;
    PutRoleInputs(dir);
    WriteFile(dir.File("out.dat"), "KEEP");
    ASSERT_EQ(chmod(dir.File("out.dat").c_str(), 0444), 0);
    const RunResult r =
        TestSupport::RunInProcess("protolist", Programs::Protolist(), {"net.svn", "out.dat"}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir.File("out.dat")), ReadFile(TestSupport::DataFile("svorn_3nodes_exemplars.dat")));
    struct stat st;
    ASSERT_EQ(stat(dir.File("out.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// A result the user may write but a rename could not replace: append-only
// or immutable, or in an append-only or immutable folder. Every program
// refuses it before it reads or makes anything, leaving no temporary file
// in a folder where none could be removed again. Named through a
// descriptor, such a file is written as the shell writes it.
TEST(ResultPermissionsTest, AResultARenameCouldNotReplaceIsRefused) {
    using TestSupport::FileAttribute;
    {
        TempDir probe;
        WriteFile(probe.File("f"), "");
        if (!TestSupport::SetFileAttribute(probe.File("f"), FileAttribute::Immutable, true))
            GTEST_SKIP() << "append-only and immutable files need root and a file system that has them";
        TestSupport::SetFileAttribute(probe.File("f"), FileAttribute::Immutable, false);
    }
    struct Fixed {
        std::string out;   // the result
        std::string what;  // what carries the attribute
        FileAttribute attribute;
    };
    const Fixed fixes[] = {
        {"out.dat", "out.dat", FileAttribute::AppendOnly},   {"out.dat", "out.dat", FileAttribute::Immutable},
        {"adir/out.dat", "adir", FileAttribute::AppendOnly}, {"adir/new.dat", "adir", FileAttribute::AppendOnly},
        {"adir/new.dat", "adir", FileAttribute::Immutable},
    };
    for (const Case& c : EveryResult()) {
        for (const Fixed& f : fixes) {
            SCOPED_TRACE(c.err + " " + f.out + " " + f.what);
            TempDir dir;
            PutRoleInputs(dir);
            WriteFile(dir.File("out.dat"), "KEEP");
            fs::create_directory(dir.File("adir"));
            WriteFile(dir.File("adir/out.dat"), "KEEP");
            if (!c.parameters.empty()) WriteFile(dir.File("run.par"), Put(c.parameters, "$OUT", f.out));
            const std::map<std::string, std::string> before = Everything(dir, {"adir"});
            ASSERT_TRUE(TestSupport::SetFileAttribute(dir.File(f.what), f.attribute, true));
            const RunResult r = RunCase(dir, c, f.out);
            const std::map<std::string, std::string> after = Everything(dir, {"adir"});
            ASSERT_TRUE(TestSupport::SetFileAttribute(dir.File(f.what), f.attribute, false));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, Put(Put(c.err, "$OUT", f.out), "$WHY", "Operation not permitted"));
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(after, before);
        }
    }
    // Named through a descriptor the shell opened with ">>", an append-only
    // file is appended to, as the shell's own writes are.
    TempDir dir;
    PutRoleInputs(dir);
    WriteFile(dir.File("app.log"), "OLD\n");
    ASSERT_TRUE(TestSupport::SetFileAttribute(dir.File("app.log"), FileAttribute::AppendOnly, true));
    const int appending = open(dir.File("app.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const RunResult r = TestSupport::RunInProcess("protolist", Programs::Protolist(),
                                                  {"net.svn", "/dev/fd/" + std::to_string(appending)}, dir.Path());
    close(appending);
    ASSERT_TRUE(TestSupport::SetFileAttribute(dir.File("app.log"), FileAttribute::AppendOnly, false));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.File("app.log")), "OLD\n" + ReadFile(TestSupport::DataFile("svorn_3nodes_exemplars.dat")));
}

// A result something is mounted on (a file bind-mounted over it) cannot be
// replaced by a rename either: refused the same way, with "Device or
// resource busy".
TEST(ResultPermissionsTest, AResultSomethingIsMountedOnIsRefused) {
    if (!TestSupport::CanActAsOthers()) GTEST_SKIP() << "mounting needs root";
    const RunResult r = TestSupport::InChild([] {
        RunResult all;
        if (!TestSupport::OwnMounts()) {
            all.status = 77;
            return all;
        }
        all.status = 0;
        for (const Case& c : EveryResult()) {
            TempDir dir;
            PutRoleInputs(dir);
            WriteFile(dir.File("bound.dat"), "KEEP");
            WriteFile(dir.File("other.dat"), "OTHER");
            if (!c.parameters.empty()) WriteFile(dir.File("run.par"), Put(c.parameters, "$OUT", "bound.dat"));
            if (mount(dir.File("other.dat").c_str(), dir.File("bound.dat").c_str(), nullptr, MS_BIND, nullptr) != 0) {
                all.status = 77;
                return all;
            }
            const std::map<std::string, std::string> before = Everything(dir, {});
            const RunResult run = RunCase(dir, c, "bound.dat");
            const std::string expected = Put(Put(c.err, "$OUT", "bound.dat"), "$WHY", "Device or resource busy");
            if (run.status != 1 || run.err != expected || run.out != "" || Everything(dir, {}) != before)
                all.err += "expected " + expected + " got " + run.err;
            umount(dir.File("bound.dat").c_str());
        }
        return all;
    });
    if (r.status == 77) GTEST_SKIP() << "no mounts of its own here";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// The kernel's protected-regular rule, whatever the machine's setting: in a
// folder everyone may write that keeps files to their owners, another
// user's file is not opened for writing, even by root, unless it is the
// folder owner's. A file planted there, set-id and writable by all, never
// becomes a root file.
TEST(ResultPermissionsTest, AnotherUsersFileInASharedFolderIsNotWrittenEvenByRoot) {
    if (!TestSupport::CanActAsOthers()) GTEST_SKIP() << "runs as root, with a file of another user";
    for (const Case& c : EveryResult()) {
        for (unsigned mode : {0666u, 06777u}) {
            SCOPED_TRACE(c.err + " " + std::to_string(mode));
            TempDir dir;
            PutRoleInputs(dir);
            SharedFolder(dir, "shared");
            WriteFile(dir.File("shared/theirs.dat"), "KEEP");
            ASSERT_TRUE(TestSupport::GiveToOrdinaryUser(dir.File("shared/theirs.dat")));
            ASSERT_EQ(chmod(dir.File("shared/theirs.dat").c_str(), mode), 0);
            if (!c.parameters.empty()) WriteFile(dir.File("run.par"), Put(c.parameters, "$OUT", "shared/theirs.dat"));
            const std::map<std::string, std::string> before = Everything(dir, {"shared"});
            const RunResult r = RunCase(dir, c, "shared/theirs.dat");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, Put(Put(c.err, "$OUT", "shared/theirs.dat"), "$WHY", "Permission denied"));
            EXPECT_EQ(Everything(dir, {"shared"}), before);
            struct stat st;
            ASSERT_EQ(stat(dir.File("shared/theirs.dat").c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, TestSupport::kOrdinaryUser);
            EXPECT_EQ(st.st_mode & 07777, mode);
        }
    }
}

// Every program's result, replaced by root in another user's folder, stays
// that user's, with its group, its ACL, its mode and its extended
// attributes, as under the shell's ">".
TEST(ResultPermissionsTest, AReplacedResultStaysWhatItWasToItsOwner) {
    if (!TestSupport::CanActAsOthers() || !TestSupport::HasAclTools())
        GTEST_SKIP() << "needs root and setfacl (Debian's acl)";
    for (const Case& c : EveryResult()) {
        SCOPED_TRACE(c.err);
        TempDir dir;
        PutRoleInputs(dir);
        fs::create_directory(dir.File("theirs"));
        ASSERT_TRUE(TestSupport::GiveToOrdinaryUser(dir.File("theirs")));
        const std::string out = "theirs/out.dat";
        WriteFile(dir.File(out), "OLD");
        ASSERT_TRUE(TestSupport::GiveToOrdinaryUser(dir.File(out)));
        ASSERT_EQ(chmod(dir.File(out).c_str(), 0640), 0);
        ASSERT_TRUE(TestSupport::SetAcl(dir.File(out), "u:daemon:rw"));
        const bool noted = setxattr(dir.File(out).c_str(), "user.note", "kept", 4, 0) == 0;
        const std::string acl = TestSupport::AclOf(dir.File(out));
        const RunResult r = RunCase(dir, c, out);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(ReadFile(dir.File(out)), "OLD");
        struct stat st;
        ASSERT_EQ(stat(dir.File(out).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, TestSupport::kOrdinaryUser);
        EXPECT_EQ(st.st_gid, TestSupport::kOrdinaryGroup);
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        EXPECT_EQ(TestSupport::AclOf(dir.File(out)), acl);
        if (noted) {
            char note[8] = {};
            EXPECT_EQ(getxattr(dir.File(out).c_str(), "user.note", note, sizeof note), 4);
            EXPECT_STREQ(note, "kept");
        }
    }
}

// In a shared folder, the user's own file and the folder owner's are
// replaced as ever (the latter staying its owner's).
TEST(ResultPermissionsTest, TheUsersOwnAndTheFolderOwnersFilesInASharedFolderAreReplaced) {
    if (!TestSupport::CanActAsOthers()) GTEST_SKIP() << "needs root, to give a folder to another user";
    TempDir dir;
    PutRoleInputs(dir);
    SharedFolder(dir, "shared");
    WriteFile(dir.File("shared/mine.dat"), "OLD");
    SharedFolder(dir, "theirs", true);
    WriteFile(dir.File("theirs/owners.dat"), "OLD");
    ASSERT_TRUE(TestSupport::GiveToOrdinaryUser(dir.File("theirs/owners.dat")));
    const std::string exemplars = ReadFile(TestSupport::DataFile("svorn_3nodes_exemplars.dat"));
    for (const std::string out : {"shared/mine.dat", "theirs/owners.dat"}) {
        SCOPED_TRACE(out);
        const RunResult r = TestSupport::RunInProcess("protolist", Programs::Protolist(), {"net.svn", out}, dir.Path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadFile(dir.File(out)), exemplars);
    }
    struct stat st;
    ASSERT_EQ(stat(dir.File("theirs/owners.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, TestSupport::kOrdinaryUser);
}
