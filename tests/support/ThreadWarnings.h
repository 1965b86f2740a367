#pragma once

// Qt's complaints about an object used from a thread that does not own it
// (a parent in another thread, a timer started elsewhere, a widget made off
// the window thread). Qt only warns and goes on, so a program that does it
// seems to work until the day it crashes; the tests count each one as a
// failure instead.

#include <string>
#include <string_view>

namespace testsupport {

// True when a line Qt printed is one of those complaints.
bool IsThreadWarning(std::string_view text);

// Every such line in a program's standard error, one per line; empty when
// there is none.
std::string ThreadWarningsIn(std::string_view standardError);

// Turns those warnings, in this process, into failures of the running test
// (or of the program's run when no test runs); the rest goes where Qt puts it.
void InstallThreadWarningHandler();

} // namespace testsupport
