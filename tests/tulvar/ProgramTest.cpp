// tulvar as a process of its own.

#include "ProgramRun.h"
#include "SimHarness.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>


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

// A recorder that logs in and then says "connected" (110, no camera) on the
// live stream as fast as the link takes it: SIGTERM still ends the program
// by its own exit, promptly, not by the last resort ten seconds on. The time
// it took is printed.
TEST(TulvarProgramTest, SigtermEndsItPromptlyWhileARecorderFloodsIt)
{
    felvorntest::CSimProcess sim;
    std::string error;
    ASSERT_TRUE(
        sim.Start(felvorntest::BasicConfig("[Faults]\nStatusFlood=2000000000\nStatusFloodCode=110\n"), error))
        << error;
    auto tulvar = testsupport::StartProgram(OSTREL_BIN_DIR "/tulvar",
                                            {QStringLiteral("/DYard"), QStringLiteral("/A127.0.0.1"),
                                             QStringLiteral("/Uadmin"), QStringLiteral("/Ps3cret"),
                                             QStringLiteral("/1%1").arg(sim.Port())});
    ASSERT_EQ(tulvar->state(), QProcess::Running);
    // A million messages taken: the flood has been running for a while.
    ASSERT_TRUE(sim.WaitForLine("FLOODING 1000000", 120000)) << "the flood never reached the client";
    QElapsedTimer clock;
    clock.start();
    const testsupport::tagSIGTERMEND end = testsupport::EndWithSigterm(*tulvar, 15000);
    const qint64 ms = clock.elapsed();
    std::printf("tulvar ended %lld ms after SIGTERM under a flood of states\n", static_cast<long long>(ms));
    EXPECT_TRUE(end.bEnded);
    EXPECT_TRUE(end.bClean) << "ended by the last resort after " << ms << " ms\n" << end.strError;
    EXPECT_EQ(end.strError.find("took too long"), std::string::npos) << end.strError;
    // It takes well under a second on a quiet machine (the printed figure);
    // the bound only keeps clear of the last resort at ten seconds, as a
    // test run beside seven others has taken five.
    EXPECT_LT(ms, 8000) << "SIGTERM waited behind the flood";
    sim.Stop();
}
