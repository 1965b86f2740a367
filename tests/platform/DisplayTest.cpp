/*
 * Checks how the platform layer decides whether a display can be reached, first in process and
 * then from outside. The in-process test sets the display variables case by case and calls
 * win::HasDisplay, then clears them and lets the command line name the platform. The second test
 * starts real programs in an environment stripped of those variables and judges them by exit
 * status and standard error.
 */
#include "Display.h"

#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <fstream>
#include <string>
#include <vector>

namespace {

using testsupport::ScopedEnv;

TEST(Display, FoundFromThePlatformOrAReachableDisplay)
{
    const std::string runtime = testsupport::Root();
    // A plain one-byte file, not a socket, stands under the runtime folder, so "wayland-test"
    // resolves there while "wayland-none" does not.
    std::ofstream(runtime + "/wayland-test").put('x');
    struct {
        const char* platform;
        const char* display;
        const char* wayland;
        bool has;
    } cases[] = {
        {nullptr, nullptr, nullptr, false},
        {"", "", "", false},
        {"offscreen", nullptr, nullptr, true},
        {nullptr, ":4711", nullptr, false},              // no such local display
        {nullptr, "nonsense", nullptr, false},
        {nullptr, ":x", nullptr, false},
        {nullptr, "recorder-pc:0", nullptr, true},       // another machine's: Qt tries it
        {nullptr, nullptr, "wayland-test", true},
        {nullptr, nullptr, "wayland-none", false},
    };
    char name[] = "program";
    char* argv[] = {name, nullptr};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform ? c.platform : "-") + " " + (c.display ? c.display : "-") + " " +
                     (c.wayland ? c.wayland : "-"));
        ScopedEnv platform("QT_QPA_PLATFORM", c.platform);
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.c_str());
        EXPECT_EQ(win::HasDisplay(1, argv), c.has);
    }
    // With all three variables unset, only the -platform option can make the answer true.
    ScopedEnv platform("QT_QPA_PLATFORM", nullptr);
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    char option[] = "-platform";
    char value[] = "offscreen";
    char* withPlatform[] = {name, option, value, nullptr};
    EXPECT_TRUE(win::HasDisplay(3, withPlatform));
    // The value still sits in the array at index 2, so a true answer here would mean the scan ran
    // past argc.
    EXPECT_FALSE(win::HasDisplay(2, withPlatform)) << "an option without its value names nothing";
}

// Every window program of the suite, started where no display can be
// reached, says so in one line and ends with status 1 instead of aborting.
TEST(Display, WindowProgramsWithoutADisplayEndWithAMessage)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("OSTREL_ROOT"), QString::fromStdString(testsupport::Root()));
    for (const char* program : {"harnix", "lumbrik"}) {
        SCOPED_TRACE(program);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(OSTREL_BIN_DIR "/") + QString::fromLatin1(program), {});
        // Waits up to 20 seconds; a program that failed to start also fails here, before its exit
        // code is read.
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "no abort";
        EXPECT_EQ(process.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("no display: set DISPLAY, or run under xvfb-run"))) << said.toStdString();
        EXPECT_EQ(said.count(QLatin1Char('\n')), 1) << said.toStdString();
    }
}

} // namespace
