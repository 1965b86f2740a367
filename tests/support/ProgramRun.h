#pragma once

// A program of the suite in a process of its own, as a person starts it: the
// test's data root, the offscreen platform, its standard error kept for the
// test.

#include <QProcess>
#include <QStringList>

#include <memory>
#include <string>

namespace testsupport {

std::unique_ptr<QProcess> StartProgram(const std::string& path, const QStringList& args);

// Sends SIGTERM and waits at most waitMs for the program to end (a program
// still running then is killed). bEnded: it ended by itself; bClean: with
// exit code 0, not by the signal; strError: what it wrote on standard error.
struct tagSIGTERMEND {
    bool bEnded = false;
    bool bClean = false;
    std::string strError;
};
tagSIGTERMEND EndWithSigterm(QProcess& program, int waitMs = 8000);
// The same with another signal (SIGINT).
tagSIGTERMEND EndWithSignal(QProcess& program, int signal, int waitMs = 8000);

} // namespace testsupport
