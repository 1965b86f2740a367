/*
 * Starts a built program against the test root without a display, and ends it with a signal to see
 * how it shuts down. The caller keeps the QProcess between the two steps and may work with the
 * program meanwhile.
 */
#include "ProgramRun.h"

#include "TempRoot.h"
#include "ThreadWarnings.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include <csignal>

namespace testsupport {

std::unique_ptr<QProcess> StartProgram(const std::string& path, const QStringList& args)
{
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OSTREL_ROOT"), QString::fromStdString(Root()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program->setProcessEnvironment(env);
    program->setProcessChannelMode(QProcess::SeparateChannels);
    program->start(QString::fromStdString(path), args);
    program->waitForStarted(10000);
    return program;
}

tagSIGTERMEND EndWithSigterm(QProcess& program, int waitMs)
{
    return EndWithSignal(program, SIGTERM, waitMs);
}

tagSIGTERMEND EndWithSignal(QProcess& program, int signal, int waitMs)
{
    tagSIGTERMEND end;
    // A program that never started or has already ended gives the default result, and no signal is
    // sent.
    if (program.state() != QProcess::Running)
        return end;
    ::kill(static_cast<pid_t>(program.processId()), signal);
    end.bEnded = program.waitForFinished(waitMs);
    if (!end.bEnded) {
        program.kill();
        program.waitForFinished(5000);
    }
    // Dying from the signal itself does not count as clean: the program must catch it and exit
    // with 0.
    end.bClean = end.bEnded && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    end.strError = program.readAllStandardError().toStdString();
    const std::string warnings = ThreadWarningsIn(end.strError);
    // EXPECT marks the running test as failed but goes on, so the caller still gets the result.
    EXPECT_EQ(warnings, "") << "the program used objects from threads that do not own them";
    return end;
}

} // namespace testsupport
