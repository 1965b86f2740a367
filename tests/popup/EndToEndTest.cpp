// Nestrel in this process against recorder-sim on 127.0.0.1 through the real
// network library; and the real program run from a program folder of its own.

#include "ClipGenerator.h"
#include "MenuSignal.h"
#include "PopupPlayerApp.h"
#include "PopupPlayerDlg.h"
#include "ProgramRun.h"
#include "SimHarness.h"
#include "TempRoot.h"

#include "System.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using felvorntest::BasicConfig;
using felvorntest::CSimProcess;
using felvorntest::WriteRecording;

// Plays a recording written for the occasion from a recorder-sim process on loopback and judges
// the player by its captions, messages and stderr. The fixture records 30 seconds of today from
// 10:20:00 on camera 0, starts the simulator and opens the dialog on a target time given as digits
// in the /t switch. Pictures arrive while Qt's event loop runs, so the tests pump it until the
// awaited state shows up or time runs out. The last three tests go through the program's own start
// and end instead of a dialog held by the fixture.
win::SYSTEMTIME Today(int hour, int minute, int second)
{
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    // SYSTEMTIME has the day of the week third; it stays 0 here, and the day of the month follows
    // it.
    return win::SYSTEMTIME{now.wYear, now.wMonth, 0, now.wDay, static_cast<win::WORD>(hour),
                           static_cast<win::WORD>(minute), static_cast<win::WORD>(second), 0};
}

// Gives 14 digits down to the second. A three-digit tail adds the milliseconds, so 10:20:12 with
// "300" ends in 102012300 and makes 17 characters.
std::string Stamp(const win::SYSTEMTIME& t, const char* tail = "")
{
    char text[40];
    std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d%s", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond, tail);
    return text;
}

// Polls the condition, which may be called many times and may collect things as it goes. It is
// tested before the clock, so a condition that already holds succeeds without any waiting.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        // Without pumping events here the dialog would never handle its pictures, and the wait
        // would run to its limit.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

// A program folder of its own, so parallel tests never share CFG/; the
// window closes itself after a minute.
std::string ProgramFolder()
{
    const std::string folder = testsupport::Root() + "/nestrel-bin";
    std::filesystem::create_directories(folder + "/skin");
    std::filesystem::create_directories(folder + "/CFG");
    std::filesystem::copy_file(OSTREL_BIN_DIR "/nestrel", folder + "/nestrel");
    for (const char* name : {"Nestrel.bmp", "Nestrel.ini"})
        std::filesystem::copy_file(std::string(OSTREL_BIN_DIR) + "/skin/" + name, folder + "/skin/" + name);
    // The temporary stream is closed at the end of the statement, so the settings are on disk
    // before the caller starts the program.
    std::ofstream(folder + "/CFG/display.ini") << "[DISPLAY]\r\nPOPTIME=1\r\n";
    return folder;
}

// "Search 1 : YYYY-MM-DD HH:MM:SS mmm" -> "HH:MM:SS mmm".
std::string CaptionTime(const std::string& caption)
{
    // "Search 1 : " and the date with its space take 11 characters each, so the time starts at 22
    // and ends at 34. Shorter captions, such as status texts, give an empty string.
    return caption.size() >= 34 ? caption.substr(22, 12) : std::string();
}

class NestrelEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        tagCLIPPLAN plan;
        plan.nChannel = 0;
        plan.nResolution = 1;
        // 300 frames at 10 a second cover 10:20:00.000 to 10:20:29.900 in steps of 100 ms. Both
        // 10:20:12.000 and 10:20:12.300 therefore fall exactly on a frame.
        plan.nFrames = 300;
        plan.nFps = 10;
        plan.nKeyInterval = 10;
        plan.stStart = Today(10, 20, 0);
        std::string error;
        // A fatal failure in SetUp skips the test body, while TearDown still runs.
        ASSERT_TRUE(WriteRecording("cam0.mp4", plan, error)) << error;
        std::string config = BasicConfig({}, "Pictures=recorded\n");
        ASSERT_TRUE(m_sim.Start(config, error)) << error;
    }

    void TearDown() override
    {
        // The dialog goes before the simulator it is connected to, and before m_messages, which
        // its hook writes to.
        m_pDlg.reset();
        m_sim.Stop();
    }

    void Open(const std::string& time)
    {
        const std::string line =
            "/r127.0.0.1 /p" + std::to_string(m_sim.Port()) + " /aadmin /bs3cret /c0 /t" + time;
        m_pDlg = std::make_unique<CPopupPlayerDlg>(ParseClientCommandLine(line), OSTREL_BIN_DIR);
        // Set before OnInitDialog: the dialog's own hook opens a modal box, which would hold the
        // test until somebody answered it.
        m_pDlg->Hooks().messageBox = [this](const std::string& text) { m_messages.push_back(text); };
        m_pDlg->Hooks().debugOutput = [](const std::string&) {};
        m_pDlg->OnInitDialog();
        m_pDlg->show();
    }

    CSimProcess m_sim;
    std::unique_ptr<CPopupPlayerDlg> m_pDlg;
    std::vector<std::string> m_messages;
};

TEST_F(NestrelEndToEnd, WalksToTheTargetAndStays)
{
    Open(Stamp(Today(10, 20, 12)));
    // rfind with position 0 tests for a prefix. Status texts do not match it, so the wait ends
    // with the first picture shown.
    ASSERT_TRUE(WaitUntil([&] { return m_pDlg->LastCaption().rfind("Search 1 :", 0) == 0; }))
        << m_pDlg->LastCaption();
    EXPECT_EQ(CaptionTime(m_pDlg->LastCaption()), "10:20:12 000");
    EXPECT_EQ(m_pDlg->Target().nSecond, 12);
    QTest::qWait(300);  // a short look: it stays there
    EXPECT_EQ(CaptionTime(m_pDlg->LastCaption()), "10:20:12 000");
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(NestrelEndToEnd, SeventeenCharacterTarget)
{
    Open(Stamp(Today(10, 20, 12), "300"));
    ASSERT_TRUE(WaitUntil([&] { return m_pDlg->LastCaption().rfind("Search 1 :", 0) == 0; }));
    EXPECT_EQ(CaptionTime(m_pDlg->LastCaption()), "10:20:12 300");
}

TEST_F(NestrelEndToEnd, PlayForwardAndBackPacedByTheStamps)
{
    Open(Stamp(Today(10, 20, 12)));
    ASSERT_TRUE(WaitUntil([&] { return m_pDlg->LastCaption().rfind("Search 1 :", 0) == 0; }));
    std::vector<std::string> seen;
    QTest::mouseClick(m_pDlg->Button(ID_PLAY), Qt::LeftButton, {}, QPoint(2, 2));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(WaitUntil([&] {
        const std::string t = CaptionTime(m_pDlg->LastCaption());
        // Polling sees the same caption many times, so a time is noted when it differs from the
        // one before.
        if (seen.empty() || seen.back() != t)
            seen.push_back(t);
        return seen.size() >= 6;
    }));
    // Pictures 100 ms apart take about that long each.
    EXPECT_GE(clock.elapsed(), 350);
    // The times have a fixed width with leading zeros, so comparing the strings compares the
    // times.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]);
    QTest::mouseClick(m_pDlg->Button(ID_STOP), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::qWait(300);  // pictures already on their way pass; nothing marks the last
    const std::string stopped = m_pDlg->LastCaption();
    QTest::qWait(300);  // a short look: no picture follows
    EXPECT_EQ(m_pDlg->LastCaption(), stopped);

    seen.clear();
    QTest::mouseClick(m_pDlg->Button(ID_BACK_PLAY), Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(WaitUntil([&] {
        const std::string t = CaptionTime(m_pDlg->LastCaption());
        if (seen.empty() || seen.back() != t)
            seen.push_back(t);
        return seen.size() >= 5;
    }));
    // Starts at 2 because entry 0 can still be the caption left by the stop; its order against the
    // first picture of the way back is not checked.
    for (std::size_t i = 2; i < seen.size(); ++i)
        EXPECT_LT(seen[i], seen[i - 1]);
    QTest::mouseClick(m_pDlg->Button(ID_STOP), Qt::LeftButton, {}, QPoint(2, 2));
}

TEST_F(NestrelEndToEnd, NoDataForAnotherDayHourOrMinute)
{
    const win::SYSTEMTIME today = Today(0, 0, 0);
    // Days 1 and 2 exist in every month, so the other day stays in the current month and is a real
    // date.
    const int otherDay = today.wDay == 1 ? 2 : 1;
    win::SYSTEMTIME day = Today(10, 20, 12);
    day.wDay = static_cast<win::WORD>(otherDay);
    // Each target leaves the walk one table further down: a day without data, then an hour, then a
    // minute. The recording lies wholly within 10:20.
    struct {
        std::string time;
        const char* message;
    } cases[] = {
        {Stamp(day), "No data! 2"},
        {Stamp(Today(9, 20, 12)), "No data! 3"},
        {Stamp(Today(10, 40, 0)), "No data! 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        m_messages.clear();
        Open(c.time);
        EXPECT_TRUE(WaitUntil([&] { return !m_messages.empty(); }));
        // The wait above is not fatal, so that the remaining cases still run; an empty list must
        // not be indexed.
        if (!m_messages.empty()) {
            EXPECT_EQ(m_messages[0], c.message);
        }
        // Open builds the new dialog before its assignment destroys the old one, so without this
        // two dialogs would exist at once.
        m_pDlg.reset();
    }
}

TEST_F(NestrelEndToEnd, TheProgramWritesItsDebuggerLinesWithoutThePassword)
{
    const std::string folder = ProgramFolder();
    QProcess nestrel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child run without a display. The change is made to a copy of
    // the environment and does not reach this process.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    nestrel.setProcessEnvironment(env);
    const std::string time = Stamp(Today(10, 20, 12));
    nestrel.start(QString::fromStdString(folder + "/nestrel"),
                  {QStringLiteral("/r127.0.0.1"), QStringLiteral("/p") + QString::number(m_sim.Port()),
                   QStringLiteral("/aadmin"), QStringLiteral("/bs3cret"), QStringLiteral("/c0"),
                   QString::fromStdString("/t" + time)});
    ASSERT_TRUE(nestrel.waitForStarted(5000));
    // The move request comes after the tables have been walked, so by then the program has its
    // target.
    EXPECT_TRUE(m_sim.WaitForLine("MOVE 1 camera 0", 15000));
    nestrel.terminate();
    if (!nestrel.waitForFinished(5000))
        nestrel.kill();
    // Read after the process has ended, so the text is complete.
    const std::string err = nestrel.readAllStandardError().toStdString();
    EXPECT_NE(err.find("SheelExecuteEx 127.0.0.1 " + std::to_string(m_sim.Port()) + " admin " + time + " 0\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(" => 10:20:12.000\n"), std::string::npos) << err;
    // The password went in with the /b switch; the start line names address, port, user, time and
    // camera without it.
    EXPECT_EQ(err.find("s3cret"), std::string::npos);
}

TEST_F(NestrelEndToEnd, SigtermEndsTheProgramWhileItsRightClickMenuIsOpen)
{
    // The first function returns null until a search picture is up, so the menu is not opened on a
    // window that is still connecting.
    testsupport::CMenuSignal menu(
        [] {
            CPopupPlayerDlg* dlg = testsupport::FindTopLevel<CPopupPlayerDlg>();
            return dlg && dlg->LastCaption().rfind("Search 1 :", 0) == 0 ? dlg : nullptr;
        },
        [](QWidget* dlg) {
            // sendEvent delivers at once and returns when the handler does, so a menu that runs
            // its own loop inside the handler holds this call.
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 40), dlg->mapToGlobal(QPoint(40, 40)));
            QApplication::sendEvent(dlg, &event);
        });
    const std::string line =
        "/r127.0.0.1 /p" + std::to_string(m_sim.Port()) + " /aadmin /bs3cret /c0 /t" + Stamp(Today(10, 20, 12));
    const std::string said = testsupport::RunAsProgram("Nestrel", [&] {
        CPopupPlayerApp app;
        EXPECT_EQ(app.InitInstance(line, OSTREL_BIN_DIR), 0);
    });
    // Fatal, because the values below mean nothing if the menu never came up.
    ASSERT_TRUE(menu.State().bMenuShown) << said;
    EXPECT_TRUE(menu.State().bMenuReturned);
    EXPECT_LT(menu.State().llMenuMs, 8000) << "the menu held the program until the last resort";
    EXPECT_NE(said.find("nestrel: ending on signal 15, closing \"QMenu\""), std::string::npos) << said;
    menu.State().menu.save(QStringLiteral(OSTREL_BIN_DIR "/../screenshots/nestrel-menu-at-signal.png"));
}

TEST_F(NestrelEndToEnd, SigtermEndsTheProgramWhileItsBoxIsOpen)
{
    // An hour without recordings: "No data! 3" in a modal box.
    auto nestrel = testsupport::StartProgram(ProgramFolder() + "/nestrel",
                                             {QStringLiteral("/r127.0.0.1"),
                                              QStringLiteral("/p") + QString::number(m_sim.Port()),
                                              QStringLiteral("/aadmin"), QStringLiteral("/bs3cret"),
                                              QStringLiteral("/c0"), QString::fromStdString("/t" + Stamp(Today(9, 20, 12)))});
    // The login shows that the program is up and has reached the simulator, so the wait that
    // follows starts from a known point.
    ASSERT_TRUE(m_sim.WaitForLine("LOGIN admin ok", 15000));
    // Time for the box to open: nothing of it reaches this process. Should it
    // not be open yet, the program ends the same way, and says the same.
    QTest::qWait(3000);
    const testsupport::tagSIGTERMEND end = testsupport::EndWithSigterm(*nestrel);
    EXPECT_TRUE(end.bEnded);
    EXPECT_TRUE(end.bClean) << "ended by the signal, not by itself";
    EXPECT_NE(end.strError.find("nestrel: ending on signal 15, closing \"Nestrel\""), std::string::npos)
        << end.strError;
}

} // namespace
