// tulvar as a process of its own.

#include "ProgramRun.h"
#include "SimHarness.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>


namespace {

QProcessEnvironment Offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

} // namespace

TEST(TulvarProgramTest, DirectConnectionLogsInAndStartsTheCamerasWithoutALogin)
{
    felvorntest::CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(felvorntest::BasicConfig(), error)) << error;
    QProcess tulvar;
    tulvar.setProcessEnvironment(Offscreen());
    tulvar.start(QStringLiteral(OSTREL_BIN_DIR "/tulvar"),
                 {QStringLiteral("/DYard"), QStringLiteral("/A127.0.0.1"), QStringLiteral("/Uadmin"),
                  QStringLiteral("/Ps3cret"), QStringLiteral("/1%1").arg(sim.Port())});
    ASSERT_TRUE(tulvar.waitForStarted(10000));
    // The engine starts a second after the window: the login and then the
    // camera mask reach the recorder.
    ASSERT_TRUE(sim.WaitForLine("LOGIN admin ok", 20000)) << "the direct connection logged in";
    ASSERT_TRUE(sim.WaitForLine("MASK ", 20000)) << "the cameras were asked for";
    EXPECT_EQ(tulvar.state(), QProcess::Running);
    tulvar.terminate();
    if (!tulvar.waitForFinished(10000)) {
        tulvar.kill();
        tulvar.waitForFinished(5000);
    }
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(TulvarProgramTest, WithoutAPasswordTheLoginWaitsAndNothingConnects)
{
    felvorntest::CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(felvorntest::BasicConfig(), error)) << error;
    QProcess tulvar;
    tulvar.setProcessEnvironment(Offscreen());
    tulvar.start(QStringLiteral(OSTREL_BIN_DIR "/tulvar"),
                 {QStringLiteral("/DYard"), QStringLiteral("/A127.0.0.1"), QStringLiteral("/Uadmin"),
                  QStringLiteral("/1%1").arg(sim.Port())});
    ASSERT_TRUE(tulvar.waitForStarted(10000));
    // The login dialog waits for the operator: the program keeps running and
    // the recorder sees no one.
    EXPECT_FALSE(tulvar.waitForFinished(2000));
    EXPECT_FALSE(sim.WaitForLine("LOGIN", 500));
    tulvar.terminate();
    if (!tulvar.waitForFinished(10000)) {
        tulvar.kill();
        tulvar.waitForFinished(5000);
    }
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(TulvarProgramTest, SigtermEndsItWhileTheLoginWaits)
{
    // Without a command line the login (modal) waits for the operator.
    auto tulvar = testsupport::StartProgram(OSTREL_BIN_DIR "/tulvar", {});
    ASSERT_FALSE(tulvar->waitForFinished(3000)) << tulvar->readAllStandardError().toStdString();
    const testsupport::tagSIGTERMEND end = testsupport::EndWithSigterm(*tulvar);
    EXPECT_TRUE(end.bEnded);
    EXPECT_TRUE(end.bClean) << "ended by the signal, not by itself";
    EXPECT_NE(end.strError.find("tulvar: ending on signal 15, closing"), std::string::npos) << end.strError;
}
