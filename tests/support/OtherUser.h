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
