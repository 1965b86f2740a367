// Yarlow's application ends on SIGTERM whatever box its window has open;
// a program that cannot end still dies of the signal.

#include "ChildProcess.h"
#include "EventSearchApp.h"
#include "EventSearchDlg.h"
#include "MenuSignal.h"
#include "SignalQuit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

TEST(YarlowApp, SigtermEndsItWhileABoxIsOpen)
{
    // A box on the window's thread, as its search messages come, then the
    // signal while the box waits for a person.
    bool shown = false;
    bool closed = false;
    QTimer::singleShot(300, [&] {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Yarlow"), QStringLiteral("Search End"));
        shown = true;
        box.exec();
        closed = true;
    });
    QTimer::singleShot(1200, [] { ::raise(SIGTERM); });
    QElapsedTimer timer;
    timer.start();
    const std::string said = testsupport::RunAsProgram("Yarlow", [] {
        CEventSearchApp app;
        EXPECT_EQ(app.InitInstance("/r127.0.0.1 /p1 /aadmin /bx /c1 /t20250101101000"), 0);
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(closed);
    EXPECT_LT(timer.elapsed(), 8000);
    EXPECT_NE(said.find("yarlow: ending on signal 15, closing \"Yarlow\""), std::string::npos) << said;
    // The program's handler went with its window: the default is back.
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A program whose exit never returns (a teardown stuck on a lock): the
// signal still ends it once its grace is over (ten seconds in the programs,
// one here).
TEST_CHILD_MAIN(StuckExit)
{
    CSignalQuit quit([] { std::this_thread::sleep_for(std::chrono::seconds(60)); }, std::chrono::seconds(1));
    ::raise(SIGTERM);
    std::printf("raised\n");
    std::fflush(stdout);
    for (;;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

TEST(SignalQuit, AProgramThatCannotEndDiesOfTheSignal)
{
    auto child = testsupport::StartChild("StuckExit");
    ASSERT_EQ(testsupport::ReadChildLine(*child), "raised");
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(child->waitForFinished(20000));
    EXPECT_GE(timer.elapsed(), 800) << "ended before the program had its time";
    EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(child->exitCode(), SIGTERM);
}

TEST(YarlowApp, SigtermEndsItWhileTheRightClickMenuIsOpen)
{
    testsupport::CMenuSignal menu([] { return testsupport::FindTopLevel<CEventSearchDlg>(); },
                                  [](QWidget* dlg) {
                                      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 40),
                                                              dlg->mapToGlobal(QPoint(40, 40)));
                                      QApplication::sendEvent(dlg, &event);
                                  });
    QElapsedTimer timer;
    timer.start();
    const std::string said = testsupport::RunAsProgram("Yarlow", [] {
        CEventSearchApp app;
        EXPECT_EQ(app.InitInstance("/r127.0.0.1 /p1 /aadmin /bx /c1 /t20250101101000"), 0);
    });
    ASSERT_TRUE(menu.State().bMenuShown) << said;
    EXPECT_TRUE(menu.State().bMenuReturned);
    EXPECT_LT(timer.elapsed(), 8000) << "the menu held the program until the last resort";
    EXPECT_NE(said.find("yarlow: ending on signal 15, closing \"QMenu\""), std::string::npos) << said;
    menu.State().menu.save(QStringLiteral(OSTREL_BIN_DIR "/../screenshots/yarlow-menu-at-signal.png"));
}
