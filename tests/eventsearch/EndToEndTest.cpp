// Yarlow in this process against recorder-sim on 127.0.0.1 through the real
// network library, driven by clicks; and the real program started as the
// search client starts it.

#include "ClipGenerator.h"
#include "EventPicture.h"
#include "EventSearchDlg.h"
#include "GarbageRecorder.h"
#include "ResultList.h"
#include "SearchPages.h"
#include "SimHarness.h"
#include "TempRoot.h"

#include "System.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <cstdio>
#include <filesystem>

namespace {

using felvorntest::BasicConfig;
using felvorntest::CSimProcess;
using felvorntest::WriteRecording;

// The zero in third place is the weekday, which stays unset. The date comes from the local clock,
// so the clip, the scripted text lines and the start time all fall on the current day.
win::SYSTEMTIME Today(int hour, int minute, int second)
{
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    return win::SYSTEMTIME{now.wYear, now.wMonth, 0, now.wDay, static_cast<win::WORD>(hour),
                           static_cast<win::WORD>(minute), static_cast<win::WORD>(second), 0};
}

// Fourteen digits without separators, the form the /t switch takes: 10:20:30 on 17 May 2024 gives
// 20240517102030.
std::string Stamp(const win::SYSTEMTIME& t)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// The dashed date that starts each scripted text line, such as 2024-05-17.
std::string Day(const win::SYSTEMTIME& t)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
    return text;
}

// The folder is made first because saving an image does not create missing directories. The result
// of the save is not looked at, so a missing screenshot does not fail a test.
void SaveShotOf(QWidget* widget, const char* name)
{
    const std::string folder = std::string(OSTREL_BIN_DIR) + "/../screenshots";
    std::filesystem::create_directories(folder);
    widget->grab().save(QString::fromStdString(folder + "/" + name));
}

// Looks at the condition before the clock, so one that already holds returns at once. Between
// looks it runs the event loop, because the window lives on this thread and a plain sleep would
// hold back its timers, queued signals and painting.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

// Each test gets a recording, a recorder process and a message list of its own. A test calls Start
// itself, since the start second, the password and the port differ between tests.
class YarlowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 600 frames at 10 a second cover the minute from 10:20:00, so the start times, the blocks
        // and the scripted text lines used below all fall inside the clip.
        tagCLIPPLAN plan;
        plan.nChannel = 0;
        plan.nResolution = 1;
        plan.nFrames = 600;
        plan.nFps = 10;
        plan.nKeyInterval = 10;
        plan.stStart = Today(10, 20, 0);
        // A still scene: a block inside the area drawn below at 10:20:10 and
        // 10:20:30 for two seconds each, one outside it at 10:20:20.
        plan.bStillBackground = true;
        // The fifth and sixth numbers are frames: 100 to 120 at 10 frames a second is second 10 to
        // second 12. Moving a block in time or place changes the hits the motion tests expect.
        plan.objects.push_back({80, 80, 96, 96, 100, 120, 0, 0, 235});
        plan.objects.push_back({240, 40, 96, 96, 200, 220, 0, 0, 235});
        plan.objects.push_back({80, 80, 96, 96, 300, 320, 0, 0, 20});
        std::string error;
        ASSERT_TRUE(WriteRecording("cam0.mp4", plan, error)) << error;
    }

    // The window goes first, while the recorder it is connected to still runs. It must also go
    // before the fixture's members do: m_messages is declared after m_pDlg, so it is destroyed
    // earlier, and the message hook writes into it.
    void TearDown() override
    {
        m_pDlg.reset();
        m_sim.Stop();
    }

    // Starts the recorder, then the window that connects to it; the order matters because the
    // recorder's port is read for the command line. A port of 0 means the recorder's own, another
    // value sends the window elsewhere. The second goes into the start time 10:20:ss.
    void Start(int second = 30, const std::string& password = "s3cret", int port = 0)
    {
        const win::SYSTEMTIME day = Today(0, 0, 0);
        // Count has to match the number of Line entries. Two of the three are sales, at 10:20:10
        // and 10:20:50, with a refund between them, so a search for SALE has something to leave
        // out.
        const std::string pos = "[Pos]\nFields=1Amount,2Time,\nCount=3\nLine0=" + Day(day)
            + " 10:20:10.000|0|SALE Amount=12.50\nLine1=" + Day(day) + " 10:20:40.500|0|REFUND Amount=3.20\nLine2="
            + Day(day) + " 10:20:50.000|0|SALE Amount=99.99\n";
        std::string error;
        ASSERT_TRUE(m_sim.Start(BasicConfig(pos, "Pictures=recorded\nMotionEvery=5\n"), error)) << error;
        const std::string line = "/r127.0.0.1 /h0 /p" + std::to_string(port ? port : m_sim.Port()) + " /aadmin /b"
            + password + " /c0 /t" + Stamp(Today(10, 20, second));
        m_pDlg = std::make_unique<CEventSearchDlg>(ParseClientCommandLine(line));
        // Set before OnInitDialog, so that messages raised while connecting are collected too. The
        // tests wait on this list to learn that a search has ended.
        m_pDlg->Hooks().messageBox = [this](const std::string& text) { m_messages.push_back(text); };
        m_pDlg->OnInitDialog();
        m_pDlg->show();
    }

    CSimProcess m_sim;
    std::unique_ptr<CEventSearchDlg> m_pDlg;
    std::vector<std::string> m_messages;
};

TEST_F(YarlowEndToEnd, ShowsThePictureOfTheStartTime)
{
    Start();
    // The held camera is -1 until a picture arrives, so 0 means that the first one of camera 0 is
    // there.
    ASSERT_TRUE(WaitUntil([&] { return m_pDlg->HeldPicture().nCamera == 0; }));
    const tagHELDPICTURE held = m_pDlg->HeldPicture();
    EXPECT_EQ(held.strCaption.substr(0, 3), "01:");
    // The blank before and the colon after pin the whole time down to the second and leave the
    // milliseconds open, since the frame shown need not fall on .000.
    EXPECT_NE(held.strCaption.find(" 10:20:30:"), std::string::npos) << held.strCaption;
    EXPECT_EQ(held.nWidth, 352);
    EXPECT_GE(m_pDlg->Picture()->DrawCount(), 1);
    EXPECT_TRUE(WaitUntil([&] { return m_pDlg->SaveButton()->isEnabled(); }));
}

TEST_F(YarlowEndToEnd, ARefusedOrBrokenLoginIsSaidWhereThePictureWouldBe)
{
    // A wrong password, and a recorder that answers with garbage.
    testsupport::CGarbageRecorder garbage;
    ASSERT_TRUE(garbage.Listening());
    const struct {
        const char* name;
        const char* password;
        bool garbage;
    } cases[] = {{"refused", "wrong", false}, {"garbage", "s3cret", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window and recorder of the round before are taken down in the order TearDown uses,
        // because Start builds both again. In the first round there is nothing to take down.
        m_pDlg.reset();
        m_sim.Stop();
        Start(30, c.password, c.garbage ? garbage.Port() : 0);
        ASSERT_TRUE(WaitUntil([&] { return m_pDlg->Picture()->DrawCount() > 0; }, 30000)) << "the picture stays black";
        const QImage screen = m_pDlg->Picture()->Screen();
        SaveShotOf(m_pDlg.get(), (std::string("yarlow-login-") + c.name + ".png").c_str());
        // Counts bright pixels. Words drawn light on a dark picture give far more than 20, while
        // an empty black area gives none.
        int lit = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                lit += qGray(screen.pixel(x, y)) > 200;
        EXPECT_GT(lit, 20) << "no words on the picture";
        // A width of 0 shows that what was drawn is the message and not a recorded picture.
        EXPECT_EQ(m_pDlg->HeldPicture().nWidth, 0) << "no picture came";
    }
}

// The search starts at 10:20:00, ahead of all three blocks. The area from 40 to 200 takes in the
// blocks at 80 but not the one at 240, so the hit at 10:20:20 must be missing.
TEST_F(YarlowEndToEnd, MotionSearchFindsExactlyTheEpisodesInsideTheArea)
{
    Start(0);
    ASSERT_TRUE(WaitUntil([&] { return m_pDlg->HeldPicture().nCamera == 0; }));
    CEventPicture* picture = m_pDlg->Picture();
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(40, 40));
    for (int x = 50; x <= 200; x += 30)
        QTest::mouseMove(picture, QPoint(x, x));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(200, 200));
    ASSERT_EQ(m_pDlg->AreaCount(), 1);
    QTest::mouseClick(m_pDlg->MotionPage()->SearchButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !m_messages.empty(); }, 30000));
    EXPECT_EQ(m_messages.back(), "Search End");
    CResultList* list = m_pDlg->List();
    // The recorder's log is joined up to be printed if the row count is wrong.
    std::string all;
    for (const auto& l : m_sim.Lines())
        all += l + "\n";
    ASSERT_EQ(list->RowCount(), 2) << all;
    // Cutting 11 characters drops the date and the blank after it, so the check does not depend on
    // the day.
    EXPECT_EQ(list->CellText(0, 1).substr(11), "10:20:10 000");
    EXPECT_EQ(list->CellText(1, 1).substr(11), "10:20:30 000");
    // The label and the slider count from 0: with two rows the last index is 1.
    EXPECT_EQ(m_pDlg->CountLabel()->text(), QStringLiteral("0 / 1"));
    EXPECT_EQ(m_pDlg->Slider()->maximum(), 1);
    EXPECT_TRUE(m_pDlg->MotionPage()->SearchButton()->isEnabled());
    std::string line;
    // The recorder's own count has to agree with the rows in the list.
    EXPECT_TRUE(m_sim.WaitForLine("MOTIONEND camera 0 hits 2", 5000, &line));
    // A clicked row brings the picture of its time.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
    EXPECT_TRUE(WaitUntil([&] { return m_pDlg->HeldPicture().strCaption.find(" 10:20:30:") != std::string::npos; }))
        << m_pDlg->HeldPicture().strCaption;
    SaveShotOf(m_pDlg.get(), "yarlow-motion-hits.png");
}

// The buttons are checked right after the click, with no wait, because they must come back without
// waiting for the recorder's answer.
TEST_F(YarlowEndToEnd, StopDuringASearchBringsTheButtonsBack)
{
    Start(0);
    ASSERT_TRUE(WaitUntil([&] { return m_pDlg->HeldPicture().nCamera == 0; }));
    m_pDlg->OnAreaBegin(40, 40);
    m_pDlg->OnAreaEnd(200, 200);
    QTest::mouseClick(m_pDlg->MotionPage()->SearchButton(), Qt::LeftButton);
    QTest::mouseClick(m_pDlg->MotionPage()->StopButton(), Qt::LeftButton);
    EXPECT_TRUE(m_pDlg->Tabs()->isEnabled());
    EXPECT_TRUE(m_pDlg->MotionPage()->SearchButton()->isEnabled());
    // The stopped search still ends with its end hit, before the stop is told.
    EXPECT_TRUE(m_sim.WaitForLine("MOTIONEND", 5000));
    EXPECT_TRUE(m_sim.WaitForLine("MOTION stop", 5000));
    ASSERT_TRUE(WaitUntil([&] { return !m_messages.empty(); }, 30000));
    EXPECT_EQ(m_messages.back(), "Search End");
    // A new search after the stop runs as a first one does.
    m_messages.clear();
    // The list was emptied above because the old "Search End" would satisfy the next wait at once.
    // Two rows at the end show that none are left over from the stopped search.
    QTest::mouseClick(m_pDlg->MotionPage()->SearchButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !m_messages.empty(); }, 30000));
    EXPECT_EQ(m_messages.back(), "Search End");
    EXPECT_EQ(m_pDlg->List()->RowCount(), 2);
}

TEST_F(YarlowEndToEnd, TextSearchFindsTheScriptedLines)
{
    Start();
    m_pDlg->OnSelChangeTab(1);
    CTextSearchPage* page = m_pDlg->TextPage();
    // Two fixed entries plus Amount and Time make four. The wait is long because the window asks
    // for the fields only a second after it starts.
    ASSERT_TRUE(WaitUntil([&] { return page->ConditionList(0)->count() == 4; }, 15000));
    page->ConditionList(0)->setCurrentIndex(1);
    // Setting the index in code does not emit activated, which Qt keeps for a user's choice, so
    // the signal is sent by hand.
    emit page->ConditionList(0)->activated(1);
    QTest::keyClicks(page->FirstValue(0), "SALE");
    // The window starts at 10:20:30, and a search from there would miss the sale at 10:20:10.
    page->FromEdit()->setTime(QTime(10, 0, 0));
    QTest::mouseClick(page->SearchButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !m_messages.empty(); }));
    EXPECT_EQ(m_messages.back(), "Search End");
    CResultList* list = m_pDlg->List();
    std::string all;
    for (const auto& l : m_sim.Lines())
        all += l + "\n";
    ASSERT_EQ(list->RowCount(), 2) << all;
    EXPECT_EQ(list->CellText(0, 3), "SALE Amount=12.50");
    EXPECT_EQ(list->CellText(1, 3), "SALE Amount=99.99");
    // The position counts the scripted lines from 0, so the sale in Line2 has 2 although it is the
    // second row.
    EXPECT_EQ(list->CellText(1, 4), "2");
    m_pDlg->ShowRow(1);
    EXPECT_TRUE(WaitUntil([&] { return m_pDlg->HeldPicture().strCaption.find(" 10:20:50:") != std::string::npos; }))
        << m_pDlg->HeldPicture().strCaption;
}

// Uses the fixture for the recorder alone: the window lives in the started program, so its
// progress can be seen only in the recorder's log.
TEST_F(YarlowEndToEnd, TheProgramLogsInAndMovesToTheStart)
{
    std::string error;
    ASSERT_TRUE(m_sim.Start(BasicConfig({}, "Pictures=recorded\n"), error)) << error;
    QProcess yarlow;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    yarlow.setProcessEnvironment(env);
    yarlow.start(QStringLiteral(OSTREL_BIN_DIR "/yarlow"),
                 {QStringLiteral("/r127.0.0.1"), QStringLiteral("/h0"),
                  QStringLiteral("/p") + QString::number(m_sim.Port()), QStringLiteral("/aadmin"),
                  QStringLiteral("/bs3cret"), QStringLiteral("/c0"),
                  QStringLiteral("/t") + QString::fromStdString(Stamp(Today(10, 20, 30)))});
    ASSERT_TRUE(yarlow.waitForStarted(5000));
    std::string line;
    EXPECT_TRUE(m_sim.WaitForLine("LOGIN", 15000, &line));
    bool moved = false;
    // Up to 100 looks, 100 ms apart, give the program about ten seconds to ask for its start time.
    for (int i = 0; i < 100 && !moved; ++i) {
        for (const auto& l : m_sim.Lines())
            moved = moved || l.find("10:20:30") != std::string::npos;
        if (!moved)
            QTest::qWait(100);
    }
    // The program is asked to close and is killed if it has not gone after five seconds. The log
    // is read afterwards, so it also holds what was written while closing.
    yarlow.terminate();
    if (!yarlow.waitForFinished(5000))
        yarlow.kill();
    const auto lines = m_sim.Lines();
    std::string all;
    for (const auto& l : lines)
        all += l + "\n";
    EXPECT_TRUE(moved) << all;
    // The password from the command line must not turn up in the recorder's log.
    EXPECT_EQ(all.find("s3cret"), std::string::npos);
}

} // namespace
