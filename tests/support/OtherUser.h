// Runs in a child process, for what must not touch the test's own process
// (limits, mounts, signals), and what the system lets one user do and not
// another: runs as an ordinary user, and files owned by one.
#ifndef TESTS_SUPPORT_OTHERUSER_H
#define TESTS_SUPPORT_OTHERUSER_H

#include <functional>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace TestSupport {

// The ordinary user and group the tests act as or give files to: nobody.
constexpr unsigned kOrdinaryUser = 65534;
constexpr unsigned kOrdinaryGroup = 65534;

// Whether this process may act as another user and give files away (it is
// root).
bool CanActAsOthers();

// Gives `path` (a link itself, not what it leads to) to the ordinary user;
// false when that is not allowed.
bool GiveToOrdinaryUser(const std::string& path);

// The attributes chattr sets that keep a file or folder from being
// replaced or changed: append-only (+a) and immutable (+i). Sets or clears
// one on `path`; false when the user or the file system cannot.
enum class FileAttribute { AppendOnly, Immutable };
bool SetFileAttribute(const std::string& path, FileAttribute attribute, bool on);

// Gives the calling process mounts of its own, which no other process sees
// and which go with it (call it in a child process); false when that is not
// allowed.
bool OwnMounts();

// Access control lists, through setfacl and getfacl (from Debian's acl):
// whether they are installed; sets `entries` (in setfacl -m's
// syntax) on `path`, or its default ACL when `asDefault`; and the ACL of
// `path` as getfacl -c writes it ("" when it cannot be read).
bool HasAclTools();
bool SetAcl(const std::string& path, const std::string& entries, bool asDefault = false);
std::string AclOf(const std::string& path);

// Every signal whose usual course ends a program, but the two that report a
// failed write (SIGPIPE, SIGXFSZ).
std::vector<int> EndingSignals();

// Runs `run` in a child process and answers what it answered; status -1
// when the child did not end by itself.
RunResult InChild(const std::function<RunResult()>& run);

// Runs `run` in a child process as the ordinary user when this process is
// root (as this process's own user, then an ordinary one, otherwise) and
// answers what it answered; status -1 when the child did not end by itself.
RunResult AsOrdinaryUser(const std::function<RunResult()>& run);

}  // namespace TestSupport

#endif
