#pragma once

#include <QProcess>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A test that needs a second real process starts its own executable again with
// "--child <name> args...": the shared main then runs the child entry point of
// that name instead of the tests. The child inherits the test's OSTREL_ROOT.
using ChildMain = int (*)(const std::vector<std::string>& args);

struct ChildRegistrar {
    ChildRegistrar(const char* name, ChildMain entry);
};

// Runs the child entry point named in argv when argv asks for one; returns -1 otherwise.
int RunChildIfAsked(int argc, char** argv);

// Starts a child process of this executable; standard output is readable from the QProcess.
std::unique_ptr<QProcess> StartChild(const std::string& name, const QStringList& args = {});

// Reads one line from the child's standard output, waiting at most timeoutMs.
std::string ReadChildLine(QProcess& child, int timeoutMs = 10000);

// Path of the running test executable.
std::string SelfExe();

} // namespace testsupport

#define TEST_CHILD_MAIN(name)                                                          \
    static int name##_ChildMain(const std::vector<std::string>& args);                \
    static ::testsupport::ChildRegistrar name##_ChildRegistrar(#name, name##_ChildMain); \
    static int name##_ChildMain([[maybe_unused]] const std::vector<std::string>& args)
