/*
 * Lets a test executable act as its own helper process. Registrars fill a map of entry points, the
 * parent starts the same executable with a name from it, and the child looks that name up and runs
 * the function.
 */
#include "ChildProcess.h"

#include <QDeadlineTimer>

#include <cstring>
#include <map>
#include <unistd.h>

namespace testsupport {

namespace {

// A static inside a function is built on first use, so registrars that run during static
// initialisation find the map ready in whatever order they run.
std::map<std::string, ChildMain>& Registry()
{
    static std::map<std::string, ChildMain> registry;
    return registry;
}

} // namespace

ChildRegistrar::ChildRegistrar(const char* name, ChildMain entry)
{
    Registry()[name] = entry;
}

int RunChildIfAsked(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--child") != 0)
        return -1;
    auto it = Registry().find(argv[2]);
    if (it == Registry().end()) {
        std::fprintf(stderr, "no child entry point named %s\n", argv[2]);
        return 99;
    }
    // With "--child echo a b", argc is 5 and the entry point gets only "a" and "b".
    std::vector<std::string> args(argv + 3, argv + argc);
    int rc = it->second(args);
    std::fflush(stdout);
    return rc;
}

std::string SelfExe()
{
    char buf[4096];
    // readlink writes no terminator, so one byte is kept back for it.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return {};
    buf[n] = '\0';
    return buf;
}

std::unique_ptr<QProcess> StartChild(const std::string& name, const QStringList& args)
{
    auto child = std::make_unique<QProcess>();
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList all{QStringLiteral("--child"), QString::fromStdString(name)};
    all += args;
    child->start(QString::fromStdString(SelfExe()), all);
    child->waitForStarted(10000);
    return child;
}

std::string ReadChildLine(QProcess& child, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!child.canReadLine()) {
        // One deadline covers the whole loop; partial output does not restart the time allowed.
        if (deadline.hasExpired() || !child.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
    }
    if (!child.canReadLine())
        return {};
    QByteArray line = child.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line.toStdString();
}

} // namespace testsupport
