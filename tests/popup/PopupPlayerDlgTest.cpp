// The pop-up player's window against the in-process stand-in of the network
// library: the walk's requests, missing data, play and stop, the time
// buttons, placement, the self-close timer, the skin and its buttons.

#include "FakeNetSDK.h"
#include "FakeWindowTimers.h"
#include "MonitorList.h"
#include "PopupPlayerApp.h"
#include "PopupPlayerDlg.h"
#include "PopupTestSupport.h"
#include "TempRoot.h"
#include "ModalAnswer.h"

#include "NetCodes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace {

// Drives the real dialog with a fake network library and fake timers, so each answer of the
// recorder is fired by hand. Open parses a command line, builds the dialog on a skin folder and
// keeps the fake it connected to; WalkTo and Picture then feed it tables and pictures. The tests
// read the requests the fake has recorded, the messages caught by the hooks and the dialog's own
// state. Tables have to be fired in the order ready, days, hours, minutes, since each one with
// data brings about the next request.
std::vector<win::BYTE> Time(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    const int words[7] = {y, mo, d, h, mi, s, ms};
    std::vector<win::BYTE> out(14);
    for (int i = 0; i < 7; ++i) {
        // Low byte first: 2024 is 0x07E8 and becomes E8 07.
        out[2 * i] = static_cast<win::BYTE>(words[i] & 0xFF);
        out[2 * i + 1] = static_cast<win::BYTE>(words[i] >> 8);
    }
    return out;
}

// Handling one event may post another, so several passes are made. It does not wait for anything
// that is due later.
void Drain()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void SaveShot(QWidget* widget, const char* name)
{
    const std::string folder = std::string(OSTREL_BIN_DIR) + "/../screenshots";
    // An existing folder is no error here, so every shot can call this.
    std::filesystem::create_directories(folder);
    widget->grab().save(QString::fromStdString(folder + "/" + name));
}

using popuptest::Defaults;
using popuptest::SkinProgramFolder;

class PopupDlgTest : public ::testing::Test {
protected:
    // Connects only when the line carries a target time; a test that fires answers has to give /t.
    // The second argument is the text of the display settings.
    void Open(const std::string& line, const std::string& display = {})
    {
        m_pDlg =
            std::make_unique<CPopupPlayerDlg>(ParseClientCommandLine(line, Defaults()), SkinProgramFolder(display));
        // Both hooks are set before OnInitDialog, which already writes the target's debugger line
        // and could otherwise open a modal box.
        m_pDlg->Hooks().messageBox = [this](const std::string& text) { m_messages.push_back(text); };
        m_pDlg->Hooks().debugOutput = [this](const std::string& text) { m_debug.push_back(text); };
        m_pDlg->OnInitDialog();
        m_pDlg->show();
        Drain();
        // Without a target no network object is created and the pointer stays null.
        m_pFake = m_installer.All().empty() ? nullptr : m_installer.Last();
    }

    // Answers the walk down to the minute with tables that hold the target.
    void WalkTo(int hour, int minute, int camera)
    {
        m_pFake->FireSearch(0, STATEDEFINE_NET_READY, 0);
        std::vector<win::BYTE> days(31, 0);
        // Entry 0 is day 1, so 16 is the 17th, the day these targets use.
        days[16] = 1;
        m_pFake->FireSearch(0, STATEDEFINE_DATA_DATETABLE, 0, days.data(), 31);
        std::vector<win::BYTE> hours(772, 0);
        // The table is 4 bytes followed by 24 hours of 32 cameras, 4 + 24 * 32 = 772. Hour 10 of
        // camera 2 is entry 4 + 320 + 2 = 326.
        hours[static_cast<std::size_t>(4 + hour * 32 + camera)] = 1;
        m_pFake->FireSearch(0, STATEDEFINE_DATA_TIMETABLE, 0, hours.data(), 772);
        std::vector<win::BYTE> minutes(60, 0);
        // Minutes count from 0, so the minute is its own index. The value 3 counts as data here,
        // whereas a day entry of 2 does not.
        minutes[static_cast<std::size_t>(minute)] = 3;
        m_pFake->FireSearch(0, STATEDEFINE_DATA_MINUTETABLE, 0, minutes.data(), 60);
    }

    void Picture(const std::vector<win::BYTE>& time, win::BYTE shade = 0x40)
    {
        // One shade for all 32 * 24 * 3 = 2304 bytes gives an even grey, so a single pixel tells
        // which picture is on show.
        std::vector<win::BYTE> bits(32 * 24 * 3, shade);
        m_pFake->FireSearch(0, STATEDEFINE_DATA_IMAGE, 0, time.data(), 14, 32, 24, bits.data(),
                            static_cast<int>(bits.size()));
    }

    void TearDown() override
    {
        // The hooks write to m_messages and m_debug, which are declared after the dialog and would
        // be destroyed before it.
        m_pDlg.reset();
        // The source is static, so one set by a test would otherwise last into the next.
        CMonitorList::SetSourceForTesting({});
    }

    // The fakes are declared before the dialog, so they are in place before it is built and
    // outlive it.
    CFakeTimerHub m_timers;
    CFakeNetInstaller m_installer;
    std::unique_ptr<CPopupPlayerDlg> m_pDlg;
    // Borrowed, not owned; it refers to the connection of the latest Open.
    CFakeNetSDK* m_pFake = nullptr;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_debug;
};

TEST_F(PopupDlgTest, WalksTheTablesToTheSecondAndStays)
{
    Open("/r10.0.0.5 /aop /bpw /c2 /t20240517102030");
    ASSERT_NE(m_pFake, nullptr);
    const auto add = m_pFake->Calls("AddSiteInfo");
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].args, (std::vector<std::string>{"10.0.0.5", "10.0.0.5", "op", "pw", "0", "3000", "3001", "8800",
                                                     "3003"}));
    EXPECT_EQ(m_pFake->Count("SetGeneralProcEx"), 1);
    EXPECT_EQ(m_pFake->Count("SetSearchProc"), 1);
    EXPECT_EQ(m_debug, (std::vector<std::string>{"2024.05.17 => 10:20:30.000\n"}));
    // Drops the calls made while connecting, so that the names compared below are exactly those of
    // the walk.
    m_pFake->ClearCalls();
    WalkTo(10, 20, 2);
    // The walk is over once the minute table has been answered, before any picture has come.
    EXPECT_TRUE(m_pDlg->Walking() == false);
    // The first picture after the minute asks for the exact second and is not shown.
    Picture(Time(2024, 5, 17, 10, 20, 0));
    // The lighter shade tells this picture from the first one, which uses the default 0x40.
    Picture(Time(2024, 5, 17, 10, 20, 30), 0xC0);
    Drain();
    // The order is part of the check: each table narrows the search, and the move to the minute
    // comes before the move to the second.
    EXPECT_EQ(m_pFake->Names(), (std::vector<std::string>{"RequestDateTable", "RequestTimeTable", "RequestMinuteTable",
                                                          "RequestMoveMinute", "RequestMoveSecond"}));
    EXPECT_EQ(m_pFake->Calls("RequestDateTable")[0].args, (std::vector<std::string>{"0", "2024", "5"}));
    // Site, year, month, day, hour and camera; the camera is the 2 given with /c2.
    EXPECT_EQ(m_pFake->Calls("RequestMinuteTable")[0].args,
              (std::vector<std::string>{"0", "2024", "5", "17", "10", "2"}));
    EXPECT_EQ(m_pFake->Calls("RequestMoveMinute")[0].args,
              (std::vector<std::string>{"0", "2024", "5", "17", "10", "20", "2"}));
    EXPECT_EQ(m_pFake->Calls("RequestMoveSecond")[0].args,
              (std::vector<std::string>{"0", "2024", "5", "17", "10", "20", "30", "2"}));
    EXPECT_EQ(m_pDlg->LastCaption(), "Search 1 : 2024-05-17 10:20:30 000");
    const QImage shown = m_pDlg->PictureImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(0xC0, 0xC0, 0xC0));
    // Stopped: the next picture asks for nothing more.
    m_pFake->ClearCalls();
    // The direction is 0 after the walk, and a picture asks for its successor only during play.
    Picture(Time(2024, 5, 17, 10, 20, 30, 100));
    EXPECT_EQ(m_pFake->Count("RequestSearchImage"), 0);
}

TEST_F(PopupDlgTest, SeventeenCharactersMoveToTheMillisecond)
{
    Open("/r1.1.1.1 /t20240517102030250");
    WalkTo(10, 20, 0);
    m_pFake->ClearCalls();
    Picture(Time(2024, 5, 17, 10, 20, 0));
    // With 17 characters the first picture leads to a move by millisecond instead of by second.
    const auto move = m_pFake->Calls("RequestMoveMilliSecond");
    ASSERT_EQ(move.size(), 1u);
    // Argument 0 is the site and 1 to 6 are year to second, which puts the milliseconds at 7.
    EXPECT_EQ(move[0].Int(7), 250);
}

TEST_F(PopupDlgTest, TablesWithoutDataSayWhichAndStop)
{
    Open("/r1.1.1.1 /t20240517102030");
    m_pFake->FireSearch(0, STATEDEFINE_NET_READY, 0);
    std::vector<win::BYTE> days(31, 0);
    // A day counts when its entry is 1; 2 is not zero and still means no data.
    days[16] = 2;
    m_pFake->FireSearch(0, STATEDEFINE_DATA_DATETABLE, 0, days.data(), 31);
    std::vector<win::BYTE> hours(772, 0);
    hours[4 + 10 * 32] = 0x80; // negative as a signed byte
    m_pFake->FireSearch(0, STATEDEFINE_DATA_TIMETABLE, 0, hours.data(), 772);
    std::vector<win::BYTE> minutes(60, 0);
    m_pFake->FireSearch(0, STATEDEFINE_DATA_MINUTETABLE, 0, minutes.data(), 60);
    // An error answer carries its single byte as the data, with no time before it.
    const win::BYTE one = 1;
    m_pFake->FireSearch(0, STATEDEFINE_DATA_ERROR, 0, nullptr, 0, 0, 0, &one, 1);
    // A table too short for the asked entry counts as no data, never a read beyond it.
    m_pFake->FireSearch(0, STATEDEFINE_DATA_TIMETABLE, 0, hours.data(), 10);
    Drain();
    // The number names the stage: 2 days, 3 hours, 4 minutes and 1 the error answer. Each answer
    // is judged by itself, even after an earlier one has failed.
    EXPECT_EQ(m_messages,
              (std::vector<std::string>{"No data! 2", "No data! 3", "No data! 4", "No data! 1", "No data! 3"}));
    // None of the failed tables may lead on to the next request.
    EXPECT_EQ(m_pFake->Count("RequestTimeTable") + m_pFake->Count("RequestMinuteTable")
                  + m_pFake->Count("RequestMoveMinute"),
              0);
}

TEST_F(PopupDlgTest, PlayStepsForwardAndStopReleasesTheLatch)
{
    Open("/r1.1.1.1 /t20240517102030");
    WalkTo(10, 20, 0);
    Picture(Time(2024, 5, 17, 10, 20, 0));
    Picture(Time(2024, 5, 17, 10, 20, 30));
    m_pFake->ClearCalls();
    CHoverButton* play = m_pDlg->Button(ID_PLAY);
    QTest::mouseClick(play, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(m_pDlg->Direction(), 1);
    EXPECT_TRUE(play->Latched());
    // While playing, the play button is latched and disabled and the time buttons are locked, so
    // that the target cannot be changed under the running playback.
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(m_pDlg->Button(ID_HOUR_UP)->isEnabled());
    EXPECT_TRUE(m_pDlg->Button(ID_STOP)->isEnabled());
    // Play first moves to the target again; the pictures that follow keep it going.
    ASSERT_EQ(m_pFake->Count("RequestMoveSecond"), 1);
    // This picture is exactly on the target and needs no wait. The next one is 40 ms on and is
    // held for 39 ms before it asks for another.
    Picture(Time(2024, 5, 17, 10, 20, 30));
    Picture(Time(2024, 5, 17, 10, 20, 30, 40));
    EXPECT_EQ(m_pFake->Count("RequestSearchImage"), 2);
    // The middle argument is the direction of the step: 3 forward here, 2 for back play.
    EXPECT_EQ(m_pFake->Calls("RequestSearchImage")[0].args, (std::vector<std::string>{"0", "3", "0"}));
    // The target follows the picture shown, so the next wait is measured from there and not from
    // where play began.
    EXPECT_EQ(m_pDlg->Target().nMilli, 40);
    // Frames without a picture are stepped over.
    m_pFake->FireSearch(0, STATEDEFINE_DATA_FRAMEONLY, 0);
    EXPECT_EQ(m_pFake->Count("RequestSearchImage"), 3);
    QTest::mouseClick(m_pDlg->Button(ID_STOP), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(m_pDlg->Direction(), 0);
    EXPECT_FALSE(play->Latched());
    EXPECT_TRUE(play->isEnabled());
    // A picture still on its way when stop is pressed must not set playback going again; the count
    // stays at 3.
    Picture(Time(2024, 5, 17, 10, 20, 31));
    EXPECT_EQ(m_pFake->Count("RequestSearchImage"), 3);
}

TEST_F(PopupDlgTest, BackPlayAndTheEndOfTheRecording)
{
    Open("/r1.1.1.1 /t20240517102030");
    WalkTo(10, 20, 0);
    Picture(Time(2024, 5, 17, 10, 20, 0));
    Picture(Time(2024, 5, 17, 10, 20, 30));
    m_pFake->ClearCalls();
    QTest::mouseClick(m_pDlg->Button(ID_BACK_PLAY), Qt::LeftButton, {}, QPoint(2, 2));
    // Direction is 1 for forward, 3 for back and 0 when stopped, which differs from the step
    // numbers sent to the recorder.
    EXPECT_EQ(m_pDlg->Direction(), 3);
    Picture(Time(2024, 5, 17, 10, 20, 30));
    EXPECT_EQ(m_pFake->Calls("RequestSearchImage")[0].args, (std::vector<std::string>{"0", "2", "0"}));
    const win::BYTE one = 1;
    // The end of the recording has to undo what play did: direction back to 0, button enabled and
    // latch released.
    m_pFake->FireSearch(0, STATEDEFINE_DATA_ENDOFSEARCH, 0, nullptr, 0, 0, 0, &one, 1);
    Drain();
    EXPECT_EQ(m_pDlg->Direction(), 0);
    EXPECT_EQ(m_messages, (std::vector<std::string>{"End of search!"}));
    EXPECT_TRUE(m_pDlg->Button(ID_BACK_PLAY)->isEnabled());
    EXPECT_FALSE(m_pDlg->Button(ID_BACK_PLAY)->Latched());
}

TEST_F(PopupDlgTest, WithoutATargetNoConnectionAndPlaySaysSo)
{
    Open("/r1.1.1.1 /aop /bpw");
    EXPECT_EQ(m_pDlg->Net(), nullptr);
    EXPECT_TRUE(m_installer.All().empty());
    EXPECT_TRUE(m_debug.empty());
    // Without /t the target is today's midnight in UTC, the same rule the function itself gives.
    const tagTARGETTIME today = TodayAtMidnightUtc();
    EXPECT_EQ(m_pDlg->Target().nYear, today.nYear);
    EXPECT_EQ(m_pDlg->Target().nDay, today.nDay);
    EXPECT_EQ(m_pDlg->Target().nHour, 0);
    QTest::mouseClick(m_pDlg->Button(ID_PLAY), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(m_messages, (std::vector<std::string>{"Can't play because disconnected DVR"}));
    // Play that cannot start must leave both play buttons usable, not disabled as during playback.
    EXPECT_TRUE(m_pDlg->Button(ID_PLAY)->isEnabled());
    EXPECT_TRUE(m_pDlg->Button(ID_BACK_PLAY)->isEnabled());
    EXPECT_EQ(m_pDlg->Direction(), 0);
}

TEST_F(PopupDlgTest, TimeButtonsWrapWithoutTouchingTheDate)
{
    Open("/r1.1.1.1 /t20240517230000");
    // 23 plus 1 wraps to 0 and the day stays 17; no button carries over into a larger unit.
    QTest::mouseClick(m_pDlg->Button(ID_HOUR_UP), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(m_pDlg->Target().nHour, 0);
    EXPECT_EQ(m_pDlg->Target().nDay, 17);
    QTest::mouseClick(m_pDlg->Button(ID_SEC_DOWN), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(m_pDlg->Target().nSecond, 59);
    // The minute goes from 0 to 59. Had the second button borrowed from it a step earlier, it
    // would be 58 now.
    QTest::mouseClick(m_pDlg->Button(ID_MIN_DOWN), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(m_pDlg->Target().nMinute, 59);
    QTest::mouseClick(m_pDlg->Button(ID_MIN_UP), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(m_pDlg->Target().nMinute, 0);
    QTest::mouseClick(m_pDlg->Button(ID_HOUR_DOWN), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(m_pDlg->Target().nHour, 23);
    QTest::mouseClick(m_pDlg->Button(ID_SEC_UP), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(m_pDlg->Target().nSecond, 0);
    EXPECT_EQ(m_pDlg->Target().nYear, 2024);
}

TEST_F(PopupDlgTest, PlacedOnTheChosenMonitor)
{
    // Two screens side by side, the second one starting at x = 1280. The source has to be set
    // before a CMonitorList is built from it.
    CMonitorList::SetSourceForTesting([] {
        return std::vector<win::RECT>{{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}};
    });
    const CMonitorList monitors;
    EXPECT_EQ(monitors.Count(), 2);
    tagDISPLAYSETTINGS s;
    s.nMonitor = 1;
    s.nX = 100;
    s.nY = 50;
    win::POINT at = CPopupPlayerDlg::Placement(s, monitors);
    // The offset counts from the corner of the chosen monitor: 1280 + 100.
    EXPECT_EQ(at.x, 1380);
    EXPECT_EQ(at.y, 50);
    // There is no monitor 5, so the position counts from the first one and x is 100.
    s.nMonitor = 5;
    at = CPopupPlayerDlg::Placement(s, monitors);
    EXPECT_EQ(at.x, 100);
    EXPECT_EQ(at.y, 50);

    // The same placement by way of the settings file, where MM5=1 picks the second monitor.
    // POPTIME=0 sets no closing timer.
    Open("/t20240517102030", "[DISPLAY]\r\nMM5=1\r\nPOPUPX=100\r\nPOPUPY=50\r\nPOPTIME=0\r\n");
    EXPECT_EQ(m_pDlg->pos(), QPoint(1380, 50));
    EXPECT_FALSE(m_timers.IsSet(POPUP_TIMER_CLOSE));
}

TEST_F(PopupDlgTest, MonitorListHoldsAtMostTen)
{
    CMonitorList::SetSourceForTesting([] {
        std::vector<win::RECT> many;
        for (int i = 0; i < 12; ++i)
            many.push_back({i * 100, 0, i * 100 + 100, 100});
        return many;
    });
    const CMonitorList monitors;
    // Entries beyond the tenth are dropped, so valid indexes run from 0 to 9.
    EXPECT_EQ(monitors.Count(), 10);
    win::RECT r{1, 2, 3, 4};
    // An index out of range returns 0 and leaves the caller's rectangle as it was, which is why r
    // starts with values of its own.
    EXPECT_EQ(monitors.GetMonitorRect(10, r), 0);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(monitors.GetMonitorRect(9, r), 1);
    EXPECT_EQ(r.left, 900);
}

TEST_F(PopupDlgTest, PopTimeClosesTheWindow)
{
    Open("/t20240517102030", "[DISPLAY]\r\nPOPTIME=2\r\n");
    EXPECT_TRUE(m_timers.IsSet(POPUP_TIMER_CLOSE));
    // POPTIME counts minutes: 2 is 120000 ms. One millisecond short of that the window is still
    // open.
    m_timers.Advance(119999);
    EXPECT_FALSE(m_pDlg->HasEnded());
    m_timers.Advance(1);
    EXPECT_TRUE(m_pDlg->HasEnded());
}

TEST_F(PopupDlgTest, NegativePopTimeNeverCloses)
{
    Open("/t20240517102030", "[DISPLAY]\r\nPOPTIME=-3\r\n");
    // A negative time is treated like 0 and sets no timer.
    EXPECT_FALSE(m_timers.IsSet(POPUP_TIMER_CLOSE));
}

TEST_F(PopupDlgTest, ResizingKeepsOffsetsAndTheMinimum)
{
    Open("/t20240517102030");
    CHoverButton* up = m_pDlg->Button(ID_HOUR_UP);
    CHoverButton* down = m_pDlg->Button(ID_HOUR_DOWN);
    for (const QSize size : {QSize(400, 380), QSize(640, 500), QSize(900, 777)}) {
        m_pDlg->resize(size);
        Drain();
        EXPECT_EQ(down->y() - up->y(), 22);
        // The skin is 380 high and has play at 308 and exit at 344, so they keep 72 and 36 from
        // the bottom edge at any height.
        EXPECT_EQ(m_pDlg->Button(ID_PLAY)->y(), size.height() - 72);
        EXPECT_EQ(m_pDlg->Button(ID_EXIT)->y(), size.height() - 36);
        // The margin is a whole-number fortieth of the width: 900 / 40 gives 22, so the right edge
        // is 878.
        EXPECT_EQ(m_pDlg->PictureArea().right, size.width() - size.width() / 40);
    }
    // A size below the minimum is raised to 400 by 380 instead of being taken.
    m_pDlg->resize(200, 100);
    EXPECT_GE(m_pDlg->width(), 400);
    EXPECT_GE(m_pDlg->height(), 380);
    SaveShot(m_pDlg.get(), "nestrel-minimum.png");
}

TEST_F(PopupDlgTest, HoverAndLatchFaces)
{
    Open("/t20240517102030");
    CHoverButton* play = m_pDlg->Button(ID_PLAY);
    CHoverButton* stop = m_pDlg->Button(ID_STOP);
    // Skins are in the order of the button table, where 1 is ID_PLAY.
    const tagBUTTONSKIN& skin = m_pDlg->ButtonSkins()[1];
    ASSERT_GT(skin.Width(), 0);
    const QImage& bitmap = m_pDlg->SkinBitmap();
    const QImage normal = bitmap.copy(skin.dest.left, skin.dest.top, skin.Width(), skin.Height());
    const QImage hot = bitmap.copy(skin.hot.x, skin.hot.y, skin.Width(), skin.Height());
    // If both faces looked alike, the comparisons below would pass without showing anything.
    ASSERT_NE(normal, hot);
    EXPECT_EQ(play->Face(), normal);
    // Enter and leave are sent to the button directly, so the result does not depend on where the
    // real pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(play, &enter);
    EXPECT_TRUE(play->Hover());
    EXPECT_EQ(play->Face(), hot);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(play, &leave);
    EXPECT_EQ(play->Face(), normal);
    // The connection is down, so play stops at once: a stop face check uses a plain button.
    QApplication::sendEvent(stop, &enter);
    QTest::mousePress(stop, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(stop->Latched());
    QTest::mouseRelease(stop, Qt::LeftButton, {}, QPoint(2, 2));
    // Taken before the leave event, while the stop button still has its hover face.
    SaveShot(m_pDlg.get(), "nestrel-hovered-button.png");
    QApplication::sendEvent(stop, &leave);
}

TEST_F(PopupDlgTest, LatchKeepsItsFaceAfterLeaving)
{
    // Unlike the test before, this one needs a connection: without it play gives up and the latch
    // is released.
    Open("/r1.1.1.1 /t20240517102030");
    WalkTo(10, 20, 0);
    CHoverButton* play = m_pDlg->Button(ID_PLAY);
    const tagBUTTONSKIN& skin = m_pDlg->ButtonSkins()[1];
    const QImage hot = m_pDlg->SkinBitmap().copy(skin.hot.x, skin.hot.y, skin.Width(), skin.Height());
    QTest::mouseClick(play, Qt::LeftButton, {}, QPoint(2, 2));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(play, &leave);
    EXPECT_TRUE(play->Latched());
    // The pointer has left, so it is the latch alone that keeps the highlighted face.
    EXPECT_EQ(play->Face(), hot);
    m_pDlg->resize(640, 520);
    Picture(Time(2024, 5, 17, 10, 20, 30));
    Drain();
    SaveShot(m_pDlg.get(), "nestrel-latched-enlarged.png");
}

TEST_F(PopupDlgTest, StatusTextsInTheArea)
{
    Open("/r1.1.1.1 /t20240517102030");
    m_pFake->FireSearch(0, STATEDEFINE_NET_LOGINFAIL, 0);
    Drain();
    EXPECT_EQ(m_pDlg->LastCaption(), "LOGIN FAIL");
    const QImage area = m_pDlg->PictureImage();
    // Where the letters fall depends on the font, so any clearly red pixel in the top left 100 by
    // 20 will do. Both loops end at the first one found.
    bool red = false;
    for (int y = 0; y < 20 && !red; ++y)
        for (int x = 0; x < 100 && !red; ++x)
            red = qRed(area.pixel(x, y)) > 200 && qGreen(area.pixel(x, y)) < 60;
    EXPECT_TRUE(red);
    // The far corner must be black, which shows that the status is drawn on a cleared area.
    EXPECT_EQ(QColor(area.pixel(area.width() - 5, area.height() - 5)), QColor(Qt::black));
    SaveShot(m_pDlg.get(), "nestrel-status.png");
}

TEST_F(PopupDlgTest, PicturesLargerThanTheRoomAreNotCopied)
{
    Open("/r1.1.1.1 /t20240517102030");
    WalkTo(10, 20, 0);
    Picture(Time(2024, 5, 17, 10, 20, 0));
    // 1000 * 600 * 3 = 1800000 bytes. The size passed matches the picture, so it is refused for
    // being too large and not for being short.
    std::vector<win::BYTE> big(1000 * 600 * 3);
    const auto time = Time(2024, 5, 17, 10, 20, 30);
    m_pFake->FireSearch(0, STATEDEFINE_DATA_IMAGE, 0, time.data(), 14, 1000, 600, big.data(),
                        static_cast<int>(big.size()));
    // Nor one shorter than it says.
    m_pFake->FireSearch(0, STATEDEFINE_DATA_IMAGE, 0, time.data(), 14, 32, 24, big.data(), 10);
    // Still -1 because neither picture was taken over. The one before them does not count either,
    // as it only leads to the move to the exact second.
    EXPECT_EQ(m_pDlg->LastCamera(), -1);
}

TEST_F(PopupDlgTest, NoSkinBesideTheProgramUsesTheBuiltInOne)
{
    // A folder without a skin directory, so there is nothing to read beside the program.
    const std::string folder = testsupport::Root() + "/bare";
    std::filesystem::create_directories(folder);
    m_pDlg = std::make_unique<CPopupPlayerDlg>(ParseClientCommandLine("", Defaults()), folder);
    m_pDlg->OnInitDialog();
    EXPECT_FALSE(m_pDlg->SkinFromFiles());
    EXPECT_FALSE(m_pDlg->SkinBitmap().isNull());
    EXPECT_GT(m_pDlg->ButtonSkins()[1].Width(), 0);
}

TEST_F(PopupDlgTest, MalformedSkinRectanglesGiveEmptyButtons)
{
    const std::string folder = SkinProgramFolder();
    // Replaces the ini file of a complete folder and leaves its picture, so the skin still counts
    // as read from files.
    std::ofstream(folder + "/skin/Nestrel.ini", std::ios::trunc)
        << "[ID_PLAY]\r\nPOS_DEST=390,370,900,900\r\nPOS_DSRC=0,0,0,0\r\n[ID_STOP]\r\nPOS_DEST=10,308,30,328\r\n"
           "POS_DSRC=50,50\r\n";
    m_pDlg = std::make_unique<CPopupPlayerDlg>(ParseClientCommandLine("", Defaults()), folder);
    m_pDlg->OnInitDialog();
    EXPECT_TRUE(m_pDlg->SkinFromFiles());
    EXPECT_EQ(m_pDlg->ButtonSkins()[1].Width(), 0);
    EXPECT_EQ(m_pDlg->Button(ID_PLAY)->width(), 0);
    // The width is 30 - 10 = 20. Two values are enough for POS_DSRC, since the highlighted face
    // takes its size from POS_DEST.
    EXPECT_EQ(m_pDlg->ButtonSkins()[2].Width(), 20);
    EXPECT_EQ(m_pDlg->ButtonSkins()[0].Width(), 0); // missing section
}

TEST_F(PopupDlgTest, ItsBoxesAreDarkLikeTheWindow)
{
    // The program's own boxes, as the window opens them: "No data!" and the
    // about box.
    const tagCLIENTCOMMANDLINE line = ParseClientCommandLine("/r1.1.1.1 /t20240517102030", Defaults());
    // Built without Open, so the dialog keeps its own hooks and really opens its boxes.
    CPopupPlayerDlg window(line, SkinProgramFolder({}));
    window.show();
    Drain();
    QString said;
    // The box holds the call in its own event loop, so it is read and accepted from the callback.
    // The picture of it comes back once it has closed.
    const QImage box = testsupport::AnswerModal<QMessageBox>([&] { window.Hooks().messageBox("No data! 1"); },
                                                             [&](QMessageBox* b) {
                                                                 said = b->text();
                                                                 b->accept();
                                                             });
    EXPECT_EQ(said, QStringLiteral("No data! 1"));
    EXPECT_LT(testsupport::MeanGrey(box), 90) << "a light box";
    const QImage about =
        testsupport::AnswerModal<QMessageBox>([&] { window.Hooks().about(); }, [](QMessageBox* b) { b->accept(); });
    EXPECT_LT(testsupport::MeanGrey(about), 90) << "a light about box";
    const std::string folder = std::string(OSTREL_BIN_DIR) + "/../screenshots";
    std::filesystem::create_directories(folder);
    box.save(QString::fromStdString(folder + "/nestrel-box-look.png"));
    about.save(QString::fromStdString(folder + "/nestrel-about-look.png"));
}

TEST_F(PopupDlgTest, ClosingCutsAPacingWaitShort)
{
    Open("/r1.1.1.1 /t20240517102030");
    WalkTo(10, 20, 0);
    Picture(Time(2024, 5, 17, 10, 20, 0));
    // Ended before the picture arrives, so the wait that follows has to notice a dialog that is
    // already closing.
    m_pDlg->EndDialog(1);
    // A picture 5 s off the target would wait a whole second.
    const auto start = std::chrono::steady_clock::now();
    Picture(Time(2024, 5, 17, 10, 20, 35));
    // A full wait is 1000 ms, so anything under 900 shows that it was cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

} // namespace

namespace {

TEST(AboutBoxes, NestrelNameVersionAndOk)
{
    auto nestrel = CPopupPlayerDlg::MakeAboutBox(nullptr);
    EXPECT_EQ(nestrel->text(), QString::fromUtf8("Nestrel 버전 1.0"));
    // Fatal, since the next line takes the first button.
    ASSERT_EQ(nestrel->buttons().size(), 1);
    EXPECT_EQ(nestrel->buttons()[0]->text(), QString::fromUtf8("확인"));
    nestrel->show();
    QApplication::processEvents();
    SaveShot(nestrel.get(), "nestrel-about.png");
}

} // namespace
