// Yarlow's application ends on SIGTERM whatever box its window has open.

#include "EventSearchApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <csignal>
#include <string>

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
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Yarlow"));
    ::testing::internal::CaptureStderr();
    QElapsedTimer timer;
    timer.start();
    CEventSearchApp app;
    EXPECT_EQ(app.InitInstance("/r127.0.0.1 /p1 /aadmin /bx /c1 /t20250101101000"), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    QCoreApplication::setApplicationName(name);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(closed);
    EXPECT_LT(timer.elapsed(), 8000);
    EXPECT_NE(said.find("yarlow: ending on signal 15, closing \"Yarlow\""), std::string::npos) << said;
    // The program's handler went with its window: the default is back.
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}
