// The real program, started as the live-view client starts it.

#include "ProgramRun.h"
#include "SimHarness.h"
#include "TempRoot.h"

#include "Windows.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>

TEST(SarnekProcess, LogsInRegistersAndEndsOnSigterm)
{
    // The simulated recorder has to run before the program starts, because the port it listens on
    // goes into the program's /p argument.
    felvorntest::CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(felvorntest::BasicConfig(), error)) << error;
    QProcess sarnek;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets the same root directory as the test process. The rest of the environment is
    // passed on unchanged.
    env.insert("OSTREL_ROOT", QString::fromStdString(testsupport::Root()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    sarnek.setProcessEnvironment(env);
    sarnek.setProgram(QString::fromStdString(std::string(OSTREL_BIN_DIR) + "/sarnek"));
    sarnek.setArguments({"/r127.0.0.1", "/h77", QStringLiteral("/p%1").arg(sim.Port()), "/aadmin", "/bs3cret"});
    sarnek.start();
    ASSERT_TRUE(sarnek.waitForStarted(10000));
    EXPECT_TRUE(sim.WaitForLine("LOGIN admin ok", 20000)) << "no login";
    // The login line comes from the recorder and says nothing about the window, so the window is
    // waited for separately.
    EXPECT_TRUE(QTest::qWaitFor([] { return win::FindWindowA(nullptr, "Sarnek") != 0; }, 10000));
    ::kill(static_cast<pid_t>(sarnek.processId()), SIGTERM);
    // The exit status and exit code below mean something once the process has finished, so the
    // wait comes first.
    ASSERT_TRUE(sarnek.waitForFinished(15000)) << "did not end on SIGTERM";
    EXPECT_EQ(sarnek.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sarnek.exitCode(), 0);
    // Nothing of the password reaches the program's output.
    const QByteArray output = sarnek.readAllStandardOutput() + sarnek.readAllStandardError();
    // The password went in as /bs3cret. Both output streams are read after the end, so a late
    // message is searched too.
    EXPECT_FALSE(output.contains("s3cret"));
    EXPECT_EQ(win::FindWindowA(nullptr, "Sarnek"), 0);
}

TEST(SarnekProcess, SigtermEndsItWhileTheLoginBoxIsOpen)
{
    // A recorder that takes the connection and never answers: after 3 s
    // Sarnek drops it and asks for the connection again ("Search
    // Information", a modal box).
    QTcpServer silent;
    // Port 0 lets the system pick a free port, which serverPort() then reports.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    auto sarnek = testsupport::StartProgram(std::string(OSTREL_BIN_DIR) + "/sarnek",
                                            {"/r127.0.0.1", QStringLiteral("/p%1").arg(silent.serverPort()),
                                             "/aadmin", "/bs3cret"});
    ASSERT_TRUE(silent.waitForNewConnection(20000)) << "no connection";
    QTcpSocket* link = silent.nextPendingConnection();
    ASSERT_NE(link, nullptr);
    // The state is tested first because waitForDisconnected() returns false on a socket that is
    // already unconnected, which would look like a kept link.
    ASSERT_TRUE(link->state() == QAbstractSocket::UnconnectedState || link->waitForDisconnected(20000))
        << "the unanswered connection was kept";
    // The box comes a second after the link goes.
    QTest::qWait(2500);
    // A program that had already ended by itself would prove nothing about the signal.
    ASSERT_EQ(sarnek->state(), QProcess::Running);
    const testsupport::tagSIGTERMEND end = testsupport::EndWithSigterm(*sarnek);
    EXPECT_TRUE(end.bEnded) << "did not end on SIGTERM with the box open";
    EXPECT_TRUE(end.bClean);
    // The program's own error text must name the box it closed, which shows that the box really
    // was open when the signal came.
    EXPECT_NE(end.strError.find("closing \"Search Information\""), std::string::npos) << end.strError;
    EXPECT_EQ(win::FindWindowA(nullptr, "Sarnek"), 0);
}
