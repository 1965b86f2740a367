// Sarnek in this process against recorder-sim on 127.0.0.1 through the real
// network library, driven by clicks.

#include "BitmapSkin.h"
#include "ClipExportDlg.h"
#include "ClipGenerator.h"
#include "FakeWaveBackend.h"
#include "FakeWindowTimers.h"
#include "ModalAnswer.h"
#include "SearchCalendar.h"
#include "ScreenStamp.h"
#include "SearchDlg.h"
#include "SimHarness.h"
#include "SplitLayoutDlg.h"
#include "StillPrint.h"
#include "TempRoot.h"

#include "stamp/AuthStamp.h"

#include "Gdi.h"
#include "Paths.h"
#include "System.h"
#include "WaveBackend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPrintDialog>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using felvorntest::BasicConfig;
using felvorntest::CSimProcess;
using felvorntest::WriteRecording;

win::SYSTEMTIME Today(int hour, int minute, int second, int ms)
{
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    return win::SYSTEMTIME{now.wYear, now.wMonth, 0, now.wDay, static_cast<win::WORD>(hour),
                           static_cast<win::WORD>(minute), static_cast<win::WORD>(second),
                           static_cast<win::WORD>(ms)};
}

QPoint Centre(const win::RECT& r)
{
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void SaveShot(QWidget* widget, const char* name)
{
    const std::string folder = std::string(OSTREL_BIN_DIR) + "/../screenshots";
    std::filesystem::create_directories(folder);
    widget->grab().save(QString::fromStdString(folder + "/" + name));
}

class SarnekEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pWave = std::make_shared<win::CFakeWaveBackend>();
        win::SetWaveBackend(m_pWave);
        // Cameras 1 and 2: a minute from 10:17 of today, camera 2 starting
        // 10 ms later, so a stamp tells the camera; camera 2 records as kind 2.
        for (int camera = 0; camera < 2; ++camera) {
            tagCLIPPLAN plan;
            plan.nChannel = camera;
            plan.nResolution = 1;
            plan.nFrames = 300;
            plan.nFps = 10;
            plan.nKeyInterval = 10;
            plan.nTextEvery = 1;
            plan.audio = camera == 0 ? ClipAudio::Pcm : ClipAudio::None;
            plan.stStart = Today(10, 17, 0, camera * 10);
            std::string error;
            ASSERT_TRUE(WriteRecording("cam" + std::to_string(camera) + ".mp4", plan, error)) << error;
        }
    }

    void TearDown() override
    {
        m_pDlg.reset();
        m_sim.Stop();
        win::SetWaveBackend(nullptr);
    }

    bool Start(const std::string& extra = {}, const std::string& recorderKeys = {})
    {
        std::string error;
        if (!m_sim.Start(BasicConfig("[Camera1]\nRecordKind=2\n" + extra, recorderKeys), error)) {
            ADD_FAILURE() << error;
            return false;
        }
        tagSEARCHCOMMANDLINE line;
        line.strAddress = "127.0.0.1";
        line.nPort = m_sim.Port();
        line.strUser = "admin";
        line.strPassword = m_strPassword;
        m_pDlg = std::make_unique<CSearchDlg>(line, OSTREL_BIN_DIR);
        m_pDlg->Hooks().messageBox = [this](const std::string& text) { m_messages.push_back(text); };
        m_pDlg->Hooks().sleep = [](int ms) { QTest::qSleep(std::min(ms, 200)); };
        m_pDlg->Hooks().login = [this](tagSEARCHCOMMANDLINE& values) {
            m_logins.push_back(values);
            return m_loginAnswer(values);
        };
        m_pDlg->show();
        QApplication::processEvents();
        m_timers.Advance(2000); // placed and shown
        return true;
    }

    bool WaitFor(const std::function<bool()>& predicate, int ms = 20000)
    {
        return QTest::qWaitFor(predicate, ms);
    }

    // Today's marks in, then a click on today in the calendar until the
    // first hour row shows 10 o'clock.
    bool OpenTodaysHours()
    {
        const win::SYSTEMTIME today = Today(0, 0, 0, 0);
        if (!WaitFor([&] { return m_pDlg->DayMark(today.wDay - 1) == 1; })) {
            ADD_FAILURE() << "no day marks";
            return false;
        }
        CSearchCalendar* calendar = m_pDlg->Calendar();
        calendar->repaint();
        QTest::mouseClick(calendar, Qt::LeftButton, {}, Centre(calendar->DayRect(today.wDay - 1)));
        return WaitFor([&] { return m_pDlg->HourRow(0)->IsMarked(10); });
    }

    // The stamp of the picture in the first tile.
    std::string Shown() { return StampInTile(m_pDlg->Screen(), 0, 352, 288); }

    void ClickItem(const char* item)
    {
        QTest::mouseClick(m_pDlg.get(), Qt::LeftButton, {}, Centre(m_pDlg->Skin().GetItemRect(item)));
    }

    // A minute of camera 1 from 08:05:00.000, ten pictures a second, a key
    // frame each second, as the demo's recordings are; today and hour 8 by
    // clicks, until its first picture shows.
    void ShowEightOClock()
    {
        tagCLIPPLAN plan;
        plan.nChannel = 0;
        plan.nResolution = 1;
        plan.nFrames = 600;
        plan.nFps = 10;
        plan.nKeyInterval = 10;
        plan.stStart = Today(8, 5, 0, 0);
        std::string error;
        ASSERT_TRUE(WriteRecording("eight.mp4", plan, error)) << error;
        ASSERT_TRUE(Start());
        ASSERT_TRUE(OpenTodaysHours());
        CTimeTableRow* row = m_pDlg->HourRow(0);
        QTest::mouseClick(row, Qt::LeftButton, {},
                          Centre(CTimeTableRow::CellRect(row->width(), row->height(), 24, 8)));
        ASSERT_TRUE(WaitFor([&] { return Shown() == "080500000"; })) << Shown();
    }

    CFakeTimerHub m_timers;
    std::shared_ptr<win::CFakeWaveBackend> m_pWave;
    CSimProcess m_sim;
    std::unique_ptr<CSearchDlg> m_pDlg;
    std::vector<std::string> m_messages;
    std::vector<tagSEARCHCOMMANDLINE> m_logins;
    std::function<bool(tagSEARCHCOMMANDLINE&)> m_loginAnswer = [](tagSEARCHCOMMANDLINE&) { return false; };
    std::string m_strPassword = "s3cret"; // the command line's, for Start
};

} // namespace

// A month paged to as soon as the session is ready keeps its own marks: the
// answer for the month the session opened on never lands on it.
TEST_F(SarnekEndToEnd, AMonthPagedToAtOnceKeepsItsOwnDayMarks)
{
    ASSERT_TRUE(Start());
    const win::SYSTEMTIME today = Today(0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Month() != 0; }, 20000));
    CSearchCalendar* calendar = m_pDlg->Calendar();
    calendar->PageBack();
    calendar->PageForward();
    calendar->PageBack();
    // Both answers in, the last asked month's stays.
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->DayMark(today.wDay - 1) == 0; }));
    QTest::qWait(500);  // a look for a late answer that must not win
    EXPECT_EQ(m_pDlg->DayMark(today.wDay - 1), 0);
    EXPECT_NE(calendar->Month(), today.wMonth);
}

// The hour rows always belong to the day the calendar frames: paging to
// another month shows that month's framed day, not the old one's hours.
TEST_F(SarnekEndToEnd, AMonthChangeTakesTheOldDaysHoursAway)
{
    ASSERT_TRUE(Start());
    const win::SYSTEMTIME today = Today(0, 0, 0, 0);
    ASSERT_TRUE(OpenTodaysHours());
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->HourRow(1)->IsMarked(10); }));
    CSearchCalendar* calendar = m_pDlg->Calendar();
    calendar->PageBack();
    ASSERT_TRUE(WaitFor([&] { return !m_pDlg->HourRow(0)->IsMarked(10) && !m_pDlg->HourRow(1)->IsMarked(10); }))
        << "the hour rows still show the old month's day";
    const int framed = calendar->SelectedDay();
    ASSERT_GE(framed, 0);
    EXPECT_EQ(m_pDlg->Day(), framed + 1) << "an hour click asks for the framed day";
    EXPECT_EQ(m_pDlg->Month(), calendar->Month());
    QTest::qWait(300);  // a look for late marks that must not come
    EXPECT_FALSE(m_pDlg->HourRow(0)->IsMarked(10)) << "the framed day of that month has no recordings";
    m_pDlg->repaint();
    SaveShot(m_pDlg.get(), "sarnek-month-back.png");

    // Back to this month: the framed day's hours come again.
    calendar->PageForward();
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->HourRow(0)->IsMarked(10) && m_pDlg->HourRow(1)->IsMarked(10); }));
    EXPECT_EQ(calendar->SelectedDay(), today.wDay - 1);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->DayMark(today.wDay - 1) == 1; }));
}

TEST_F(SarnekEndToEnd, BrowsesAndPlaysTodaysRecordings)
{
    ASSERT_TRUE(Start());
    const win::SYSTEMTIME today = Today(0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->DayMark(today.wDay - 1) == 1; })) << "no day marks";
    CSearchCalendar* calendar = m_pDlg->Calendar();
    EXPECT_EQ(calendar->Year(), today.wYear);
    EXPECT_EQ(calendar->Month(), today.wMonth);

    // Another month has no recordings.
    calendar->PageBack();
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->DayMark(today.wDay - 1) == 0; }));
    calendar->PageForward();
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->DayMark(today.wDay - 1) == 1; }));

    // A day click colours the hour rows by record kind.
    calendar->repaint();
    const win::RECT day = calendar->DayRect(today.wDay - 1);
    QTest::mouseClick(calendar, Qt::LeftButton, {}, Centre(day));
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->HourRow(0)->IsMarked(10) && m_pDlg->HourRow(1)->IsMarked(10); }));
    EXPECT_EQ(m_pDlg->HourRow(0)->CellColour(10), CTimeTableRow::KindColour(1));
    EXPECT_EQ(m_pDlg->HourRow(1)->CellColour(10), CTimeTableRow::KindColour(2));
    EXPECT_FALSE(m_pDlg->HourRow(0)->IsMarked(9));

    // An hour click fills the minute row, picks 10:17 and shows its picture.
    CTimeTableRow* row = m_pDlg->HourRow(0);
    const win::RECT cell = CTimeTableRow::CellRect(row->width(), row->height(), 24, 10);
    QTest::mouseClick(row, Qt::LeftButton, {}, Centre(cell));
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->MinuteRow()->Selection() == 17; }));
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Screen()->DrawCount(0) > 0; })) << "no picture";
    EXPECT_EQ(m_pDlg->Screen()->LastCamera(0), 0);
    ASSERT_TRUE(WaitFor([&] { return !StampInTile(m_pDlg->Screen(), 0, 352, 288).empty(); }));
    const std::string first = StampInTile(m_pDlg->Screen(), 0, 352, 288);
    EXPECT_EQ(first.substr(0, 4), "1017");
    EXPECT_EQ(first[7], '0'); // camera 1 starts on whole tenths
    SaveShot(m_pDlg.get(), "sarnek-main-1.png");

    // Forward play moves the stamps on.
    m_pDlg->PlayCommand(CSearchDlg::PLAY_FORWARD);
    ASSERT_TRUE(WaitFor([&] {
        const std::string now = StampInTile(m_pDlg->Screen(), 0, 352, 288);
        return !now.empty() && now > first && now.substr(0, 6) >= "101706";
    }, 15000)) << "forward play did not advance";
    m_pDlg->PlayCommand(CSearchDlg::PLAY_FORWARD); // stops
    EXPECT_EQ(m_pDlg->PlayMode(), 0);
    QTest::qWait(300);  // pictures already on their way pass; nothing marks the last
    const std::string stopped = StampInTile(m_pDlg->Screen(), 0, 352, 288);
    // Backward play (key frames, one a second) moves them back.
    m_pDlg->PlayCommand(CSearchDlg::PLAY_BACK);
    ASSERT_TRUE(WaitFor([&] {
        const std::string now = StampInTile(m_pDlg->Screen(), 0, 352, 288);
        return !now.empty() && now < stopped;
    }, 15000)) << "backward play did not go back";
    m_pDlg->PlayCommand(CSearchDlg::PLAY_BACK);

    // Four tiles: cameras 1 and 2 side by side, each stamp naming its camera.
    ASSERT_EQ(m_pDlg->ShowFourTiles(0), 1);
    m_pDlg->OnMinuteClicked(0, 17);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Screen()->DrawCount(1) > 0; }));
    ASSERT_TRUE(WaitFor([&] {
        const std::string a = StampInTile(m_pDlg->Screen(), 0, 352, 288);
        const std::string b = StampInTile(m_pDlg->Screen(), 1, 352, 288);
        return a.size() == 9 && b.size() == 9 && a[7] == '0' && b[7] == '1';
    })) << "tiles do not show cameras 1 and 2: " << StampInTile(m_pDlg->Screen(), 0, 352, 288) << " "
         << StampInTile(m_pDlg->Screen(), 1, 352, 288) << " " << m_pDlg->Screen()->LastCaption(0) << " / "
         << m_pDlg->Screen()->LastCaption(1);
    SaveShot(m_pDlg.get(), "sarnek-main-4.png");
    ASSERT_EQ(m_pDlg->ShowNineTiles(0), 1);
    m_pDlg->OnMinuteClicked(0, 17);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Screen()->DrawCount(1) > 1; }));
    SaveShot(m_pDlg.get(), "sarnek-main-9.png");
    ASSERT_EQ(m_pDlg->ShowSixteenTiles(), 1);
    m_pDlg->OnMinuteClicked(0, 17);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Screen()->DrawCount(1) > 2; }));
    SaveShot(m_pDlg.get(), "sarnek-main-16.png");
}

TEST_F(SarnekEndToEnd, RefusedPlaybackStepsAndRefusedStepsShowTheMessage)
{
    ASSERT_TRUE(Start("[Faults]\nRefusePlay=1\n"));
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->SessionState() == 2; }));
    const win::SYSTEMTIME today = Today(0, 0, 0, 0);
    m_pDlg->SetPosition(today.wYear, today.wMonth, today.wDay, 10, 17, 0);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->DayMark(today.wDay - 1) == 1; }));
    m_pDlg->OnHourClicked(0, 10);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Screen()->DrawCount(0) > 0; }));
    const int before = m_pDlg->Screen()->DrawCount(0);
    m_pDlg->PlayCommand(CSearchDlg::PLAY_FORWARD);
    EXPECT_EQ(m_pDlg->Capability(), 1);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Screen()->DrawCount(0) > before + 3; })) << "stepping stalled";
    m_pDlg->PlayCommand(CSearchDlg::PLAY_FORWARD);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_pDlg->ShowFourTiles(0), 0);
    EXPECT_EQ(m_messages, std::vector<std::string>{SEARCH_NOT_SUPPORTED});
}

TEST_F(SarnekEndToEnd, AClosedPortAsksToLogInAndOkConnects)
{
    ASSERT_TRUE(Start());
    // A second session to a port nobody listens on.
    const int goodPort = m_sim.Port();
    m_pDlg.reset();
    tagSEARCHCOMMANDLINE line;
    line.strAddress = "127.0.0.1";
    line.nPort = 1; // closed
    line.strUser = "admin";
    line.strPassword = "s3cret";
    m_pDlg = std::make_unique<CSearchDlg>(line, OSTREL_BIN_DIR);
    m_pDlg->Hooks().sleep = [](int) {};
    m_pDlg->Hooks().login = [&](tagSEARCHCOMMANDLINE& values) {
        m_logins.push_back(values);
        values.nPort = goodPort;
        return true;
    };
    m_pDlg->LoadSkin();
    m_pDlg->ConnectSite(line.strUser, line.strPassword, line.strAddress, line.nPort);
    QTest::qWait(200);
    m_timers.Advance(3000);
    ASSERT_EQ(m_logins.size(), 1u);
    EXPECT_EQ(m_logins[0].strUser, "admin");
    EXPECT_EQ(m_logins[0].strPassword, "s3cret");
    EXPECT_EQ(m_logins[0].nPort, 1); // the command line's port
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->SessionState() == 2; })) << "OK did not connect";
}

TEST_F(SarnekEndToEnd, NoAuthorityAsksAtOnce)
{
    ASSERT_TRUE(Start("[Faults]\nNoAuthority=1\n"));
    ASSERT_TRUE(WaitFor([&] { return !m_logins.empty(); }, 5000));
    EXPECT_TRUE(m_pDlg->HasEnded()); // Cancel ends the program
}

TEST_F(SarnekEndToEnd, TheExitItemEndsTheWindow)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->SessionState() == 2; }));
    const win::RECT exit = m_pDlg->Skin().GetItemRect("ID_EXIT_BUTTON");
    QTest::mousePress(m_pDlg.get(), Qt::LeftButton, {}, Centre(exit));
    QTest::mouseRelease(m_pDlg.get(), Qt::LeftButton, {}, Centre(exit));
    EXPECT_TRUE(m_pDlg->HasEnded());
    EXPECT_EQ(m_pDlg->SessionState(), 0);
}

namespace {

// Yellow pixels (the recorder's text colour) in the bottom tenth of a tile.
int YellowAtTheBottom(CVideoScreen* screen, int tile)
{
    int x, y, w, h;
    if (!screen->GetTileRect(tile, x, y, w, h))
        return 0;
    const QImage back = screen->BackBuffer();
    int count = 0;
    for (int row = y + h * 9 / 10; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) {
            const QColor c = back.pixelColor(col, row);
            count += c.red() > 200 && c.green() > 200 && c.blue() < 90;
        }
    return count;
}

} // namespace

TEST_F(SarnekEndToEnd, TheCaptionSwitchShowsTheRecordersText)
{
    ASSERT_TRUE(Start());
    const win::SYSTEMTIME today = Today(0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->DayMark(today.wDay - 1) == 1; }));
    m_pDlg->SetPosition(today.wYear, today.wMonth, today.wDay, 10, 0, 0);
    m_pDlg->OnHourClicked(0, 10);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Screen()->DrawCount(0) > 0; }));
    EXPECT_GT(YellowAtTheBottom(m_pDlg->Screen(), 0), 20) << "no text in the picture";
    m_pDlg->ToggleCaption();
    ASSERT_EQ(m_pDlg->CaptionFlag(), 0);
    const int before = m_pDlg->Screen()->DrawCount(0);
    m_pDlg->OnMinuteClicked(0, 17);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Screen()->DrawCount(0) > before; }));
    EXPECT_EQ(YellowAtTheBottom(m_pDlg->Screen(), 0), 0) << "text shown with the switch off";
}

TEST_F(SarnekEndToEnd, SoundOfTheSelectedCameraReachesTheDeviceAndBlinks)
{
    ASSERT_TRUE(Start());
    const win::SYSTEMTIME today = Today(0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->DayMark(today.wDay - 1) == 1; }));
    m_pDlg->SetPosition(today.wYear, today.wMonth, today.wDay, 10, 0, 0);
    m_pDlg->OnHourClicked(0, 10); // camera 1 records sound
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Screen()->DrawCount(0) > 0; }));
    // The sound button by a click.
    const win::RECT sound = m_pDlg->Skin().GetItemRect("ID_IMAGE");
    QTest::mouseClick(m_pDlg.get(), Qt::LeftButton, {}, Centre(sound));
    ASSERT_EQ(m_pDlg->SoundMode(), 1);
    const win::RECT play = m_pDlg->Skin().GetItemRect("ID_PLAY");
    QTest::mouseClick(m_pDlg.get(), Qt::LeftButton, {}, Centre(play));
    ASSERT_EQ(m_pDlg->PlayMode(), 3);
    ASSERT_TRUE(WaitFor([&] { return m_pWave->WrittenOut().size() >= 2; })) << "no sound reached the device";
    const auto blocks = m_pWave->WrittenOut();
    ASSERT_GT(blocks[0].size(), 0u);
    EXPECT_EQ(blocks[0].size() % 2, 0u); // whole 16-bit samples
    const win::WAVEFORMATEX format = m_pWave->LastOutFormat();
    EXPECT_EQ(format.nSamplesPerSec, 8000u);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.nChannels, 1);
    m_timers.Advance(1000);
    EXPECT_EQ(m_pDlg->SoundMode(), 2); // blinking
    m_timers.Advance(1000);
    EXPECT_EQ(m_pDlg->SoundMode(), 1);
    // Stop: the player goes.
    QTest::mouseClick(m_pDlg.get(), Qt::LeftButton, {}, Centre(play));
    EXPECT_EQ(m_pDlg->PlayMode(), 0);
    EXPECT_FALSE(m_pDlg->HasAudioPlayer());
    EXPECT_FALSE(m_pWave->IsOutOpen());
}

TEST_F(SarnekEndToEnd, ASilentRecorderAsksToLogInAgain)
{
    ASSERT_TRUE(Start("[Faults]\nSilence=1\n"));
    QTest::qWait(300);  // a look: no login is asked before the time-out
    EXPECT_TRUE(m_logins.empty());
    m_timers.Advance(3000);
    ASSERT_EQ(m_logins.size(), 1u);
    EXPECT_EQ(m_logins[0].nPort, m_sim.Port()); // filled from the command line
    EXPECT_TRUE(m_pDlg->HasEnded());           // Cancel
}

TEST_F(SarnekEndToEnd, AStalledPlaybackStopsAfterTheTimeout)
{
    ASSERT_TRUE(Start("[Faults]\nStallAfterFrames=15\n"));
    const win::SYSTEMTIME today = Today(0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->DayMark(today.wDay - 1) == 1; }));
    m_pDlg->SetPosition(today.wYear, today.wMonth, today.wDay, 10, 0, 0);
    m_pDlg->OnHourClicked(0, 10);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Screen()->DrawCount(0) > 0; }));
    m_pDlg->PlayCommand(CSearchDlg::PLAY_FORWARD);
    // Pictures stop coming; once they have, the time-out ends playback.
    int last = -1;
    ASSERT_TRUE(WaitFor([&] {
        const int now = m_pDlg->PictureCounter();
        const bool still = now == last;
        last = now;
        QTest::qWait(300);
        return still;
    })) << "pictures never stopped";
    EXPECT_EQ(m_pDlg->PlayMode(), 3);
    m_timers.Advance(m_pDlg->TimeoutMs());
    EXPECT_EQ(m_pDlg->PlayMode(), 0);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(SarnekEndToEnd, FieldPicturesOfBoardZeroAreCaptionedAtFrameHeight)
{
    // Recordings of 704 x 240 fields on a recorder of board type 0.
    tagCLIPPLAN plan;
    plan.nChannel = 2;
    plan.nResolution = 16; // 704 x 240
    plan.nFrames = 30;
    plan.stStart = Today(11, 5, 0, 0);
    std::string error;
    ASSERT_TRUE(WriteRecording("field.mp4", plan, error)) << error;
    ASSERT_TRUE(Start({}, "BoardType=0\n"));
    const win::SYSTEMTIME today = Today(0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->SessionState() == 2; }));
    m_pDlg->SetPosition(today.wYear, today.wMonth, today.wDay, 11, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->DayMark(today.wDay - 1) == 1; }));
    m_pDlg->OnHourClicked(2, 11);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Screen()->DrawCount(0) > 0; }));
    const std::string caption = m_pDlg->Screen()->LastCaption(0);
    EXPECT_EQ(caption.substr(caption.size() - 7), "704x480") << caption;
}

TEST_F(SarnekEndToEnd, SmartSearchStartsTheProgramBesideWithItsArguments)
{
    // A program folder of its own with a "yarlow" that writes its arguments.
    const std::string folder = testsupport::Root() + "/prog";
    std::filesystem::create_directories(folder + "/skin");
    for (const char* file : {"skin/search.bmp", "skin/search.ini", "logo.bmp", "logo.ini"})
        std::filesystem::copy_file(std::string(OSTREL_BIN_DIR) + "/" + file, folder + "/" + file);
    const std::string argsFile = testsupport::Root() + "/yarlow-args.txt";
    {
        std::ofstream script(folder + "/yarlow");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << argsFile << "'\n";
    }
    std::filesystem::permissions(folder + "/yarlow", std::filesystem::perms::owner_all);
    std::string error;
    ASSERT_TRUE(m_sim.Start(BasicConfig(), error)) << error;
    tagSEARCHCOMMANDLINE line;
    line.strAddress = "127.0.0.1";
    line.nPort = m_sim.Port();
    line.strUser = "admin";
    line.strPassword = "s3cret";
    m_pDlg = std::make_unique<CSearchDlg>(line, folder);
    m_pDlg->Hooks().sleep = [](int) {};
    m_pDlg->show();
    QApplication::processEvents();
    m_timers.Advance(2000);
    const win::SYSTEMTIME today = Today(0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->DayMark(today.wDay - 1) == 1; }));
    m_pDlg->SetPosition(today.wYear, today.wMonth, today.wDay, 10, 0, 0);
    m_pDlg->OnHourClicked(0, 10);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Screen()->DrawCount(0) > 0; }));
    const tagSEARCHFRAMETIME t = m_pDlg->FrameTime(0);
    const win::RECT smart = m_pDlg->Skin().GetItemRect("ID_SMART_SEARRCH");
    QTest::mouseClick(m_pDlg.get(), Qt::LeftButton, {}, Centre(smart));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(argsFile); }, 10000)) << "yarlow did not start";
    ASSERT_TRUE(WaitFor([&] { return testsupport::ReadFile("yarlow-args.txt").find("/t") != std::string::npos; }));
    char when[32];
    std::snprintf(when, sizeof(when), "/t%04d%02d%02d%02d%02d%02d", t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute,
                  t.nSecond);
    const std::string expected = "/r127.0.0.1\n/h" + std::to_string(m_pDlg->Handle()) + "\n/p"
        + std::to_string(m_sim.Port()) + "\n/aadmin\n/bs3cret\n/c0\n" + when + "\n";
    EXPECT_EQ(testsupport::ReadFile("yarlow-args.txt"), expected);
}

TEST_F(SarnekEndToEnd, GroupsAndTheLayoutDialogByClicks)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->SessionState() == 2; }));
    const win::RECT up = m_pDlg->Skin().GetItemRect("ID_CAM_LIST_UP");
    QTest::mouseClick(m_pDlg.get(), Qt::LeftButton, {}, Centre(up));
    EXPECT_EQ(m_pDlg->CameraGroup(), 7);
    EXPECT_EQ(m_pDlg->GroupLabel(0), "29");
    EXPECT_EQ(m_pDlg->GroupLabel(3), "32");
    const win::RECT down = m_pDlg->Skin().GetItemRect("ID_CAM_LIST_DOWN");
    QTest::mouseClick(m_pDlg.get(), Qt::LeftButton, {}, Centre(down));
    EXPECT_EQ(m_pDlg->CameraGroup(), 0);
    // A double click on "4" opens the layout dialog; "CAM 7" for the first
    // cell, then OK.
    m_pDlg->Hooks().layout = [](int tiles, std::array<int, 32>& table) {
        CSkinPicture picture;
        picture.LoadFromFile(std::string(OSTREL_BIN_DIR) + "/skin/search.bmp");
        CSplitLayoutDlg dlg(std::string(OSTREL_BIN_DIR) + "/skin/search.ini", &picture);
        dlg.m_nTiles = tiles;
        dlg.m_table = table;
        dlg.m_pickCamera = [](int) { return SPLIT_MENU_FIRST + 6; };
        QTimer::singleShot(0, &dlg, [&dlg] {
            QTest::mouseClick(&dlg, Qt::LeftButton, {}, Centre(dlg.CellRect(0)));
            SaveShot(&dlg, "sarnek-layout-dialog.png");
            CBitmapSkin skin;
            skin.Init(std::string(OSTREL_BIN_DIR) + "/skin/search.ini");
            skin.AddItem("ID_USERSCREEN_OK", 1, 0);
            const QPoint ok = Centre(skin.GetItemRect("ID_USERSCREEN_OK"));
            QTest::mousePress(&dlg, Qt::LeftButton, {}, ok);
            QTest::mouseRelease(&dlg, Qt::LeftButton, {}, ok);
        });
        if (dlg.exec() != QDialog::Accepted)
            return false;
        table = dlg.m_table;
        return true;
    };
    const win::RECT four = m_pDlg->Skin().GetItemRect("ID_BTN_SPLIT4");
    QTest::mouseDClick(m_pDlg.get(), Qt::LeftButton, {}, Centre(four));
    EXPECT_EQ(m_pDlg->TileCount(), 4);
    EXPECT_EQ(m_pDlg->TableEntry(0), 6);
    EXPECT_EQ(m_pDlg->TableEntry(6), 0);
    EXPECT_EQ(m_pDlg->GroupLabel(0), "7");
}

TEST_F(SarnekEndToEnd, ADroppedLinkRecoversWithoutABoxOrALogin)
{
    ASSERT_TRUE(Start("[Faults]\nDropAfterMs=1500\nDropCount=1\n"));
    const win::SYSTEMTIME today = Today(0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->DayMark(today.wDay - 1) == 1; }));
    // Past the drop, the library is back and answers again.
    ASSERT_TRUE(WaitFor([&] { return m_sim.WaitForLine("DROP", 100); }, 20000)) << "the link was not dropped";
    m_pDlg->SetPosition(today.wYear, today.wMonth, today.wDay, 10, 0, 0);
    ASSERT_TRUE(WaitFor([&] {
        m_pDlg->OnHourClicked(0, 10);
        return QTest::qWaitFor([&] { return m_pDlg->Screen()->DrawCount(0) > 0; }, 2000);
    })) << "no pictures after the drop";
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(m_logins.empty());
    EXPECT_FALSE(m_pDlg->HasEnded());
}

TEST_F(SarnekEndToEnd, ImageToolsWorkOnTheRecordersPicture)
{
    ASSERT_TRUE(Start());
    const win::SYSTEMTIME today = Today(0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->DayMark(today.wDay - 1) == 1; })) << "no day marks";
    CSearchCalendar* calendar = m_pDlg->Calendar();
    calendar->repaint();
    QTest::mouseClick(calendar, Qt::LeftButton, {}, Centre(calendar->DayRect(today.wDay - 1)));
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->HourRow(0)->IsMarked(10); }));
    CTimeTableRow* row = m_pDlg->HourRow(0);
    QTest::mouseClick(row, Qt::LeftButton, {}, Centre(CTimeTableRow::CellRect(row->width(), row->height(), 24, 10)));
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Screen()->DrawCount(0) > 0; })) << "no picture";
    QTest::qWait(300); // the positioning's late pictures pass; nothing marks the last

    auto click = [&](const char* item) {
        const QPoint at = Centre(m_pDlg->Skin().GetItemRect(item));
        QTest::mouseClick(m_pDlg.get(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    };
    click("ID_IMGTOOL");
    ASSERT_EQ(m_pDlg->ImagePanel(), 1);
    int width = 0, height = 0;
    const std::vector<win::BYTE> original = m_pDlg->CameraPicture(0, width, height);
    ASSERT_EQ(width, 352);
    click("ID_IMGTOOL_SHARPEN");
    const std::vector<win::BYTE> sharpened = m_pDlg->CameraPicture(0, width, height);
    EXPECT_NE(sharpened, original);
    SaveShot(m_pDlg.get(), "sarnek-image-tools-panel.png");
    click("ID_IMGTOOL_ORIGIN");
    EXPECT_EQ(m_pDlg->CameraPicture(0, width, height), original);
}

namespace {

// Whether the picture area says something in words over its pictures: a
// black band across its middle, ruled red above and below, with light
// letters (as the screen shows it, grabbed).
bool ShowsStatusBand(CVideoScreen* screen)
{
    const QImage shot = screen->grab().toImage();
    const int top = shot.height() / 2 - 24;
    auto redRow = [&](int y) {
        int red = 0;
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 100 && c.blue() < 100;
        }
        return red > shot.width() * 9 / 10;
    };
    int light = 0;
    for (int y = top + 2; y < top + 46; ++y)
        for (int x = 0; x < shot.width(); ++x)
            light += qGray(shot.pixel(x, y)) > 200;
    return redRow(top) && redRow(top + 47) && light > 30;
}

void ClickSkinItem(QWidget* window, CBitmapSkin& skin, const char* item)
{
    QTest::mouseClick(window, Qt::LeftButton, {}, Centre(skin.GetItemRect(item)));
    QApplication::processEvents();
}

// A stamp "HHMMSSmmm" as milliseconds of the day (-1 for none), and back.
int StampMs(const std::string& stamp)
{
    if (stamp.size() != 9)
        return -1;
    const int n = std::stoi(stamp);
    return ((n / 10000000 * 60 + n / 100000 % 100) * 60 + n / 1000 % 100) * 1000 + n % 1000;
}

std::string MsStamp(int ms)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

} // namespace

// A wrong password is said in words over the pictures, and the login dialog
// comes up with the command line's values so the user can mend them; the
// right password then gets in and the words go.
TEST_F(SarnekEndToEnd, AWrongPasswordIsSaidAndTheLoginComesAgain)
{
    m_strPassword = "wrongpass";
    bool said = false;
    m_loginAnswer = [&](tagSEARCHCOMMANDLINE& values) {
        // The window as the user sees it behind the login dialog.
        m_pDlg->repaint();
        said = ShowsStatusBand(m_pDlg->Screen());
        SaveShot(m_pDlg.get(), "sarnek-login-refused.png");
        values.strPassword = "s3cret";
        return true;
    };
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_sim.WaitForLine("LOGIN admin refused", 20000)) << "the recorder did not refuse the login";
    ASSERT_TRUE(WaitFor([&] { return !m_logins.empty(); }, 10000)) << "no login dialog after the refusal";
    EXPECT_TRUE(said) << "the refused login was not said in words";
    EXPECT_EQ(m_logins[0].strUser, "admin");
    EXPECT_EQ(m_logins[0].strPassword, "wrongpass");
    const win::SYSTEMTIME today = Today(0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->DayMark(today.wDay - 1) == 1; })) << "the right password got nowhere";
    EXPECT_TRUE(m_sim.WaitForLine("LOGIN admin ok", 5000));
    EXPECT_TRUE(WaitFor([&] { return !ShowsStatusBand(m_pDlg->Screen()); })) << "the refusal is still said";
    EXPECT_FALSE(m_pDlg->HasEnded());
    EXPECT_EQ(m_logins.size(), 1u);
    EXPECT_TRUE(m_messages.empty());
}

// A recorder that dies during playback: the window says that the link is
// lost for as long as it is, and once the recorder is back and the window
// has logged in again, export and the tile layouts work again; the stop
// that the lost link refused says nothing of what the recorder can do.
TEST_F(SarnekEndToEnd, ALostRecorderIsSaidAndExportAndTilesWorkOnceItIsBack)
{
    ASSERT_TRUE(Start());
    const int port = m_sim.Port();
    ASSERT_TRUE(OpenTodaysHours());
    CTimeTableRow* row = m_pDlg->HourRow(0);
    QTest::mouseClick(row, Qt::LeftButton, {}, Centre(CTimeTableRow::CellRect(row->width(), row->height(), 24, 10)));
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Screen()->DrawCount(0) > 0; })) << "no picture";
    ClickSkinItem(m_pDlg.get(), m_pDlg->Skin(), "ID_PLAY");
    ASSERT_EQ(m_pDlg->PlayMode(), 3);
    const int playing = m_pDlg->Screen()->DrawCount(0);
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Screen()->DrawCount(0) > playing + 3; })) << "playback did not run";

    m_sim.Kill();
    EXPECT_TRUE(WaitFor([&] { return ShowsStatusBand(m_pDlg->Screen()); }, 15000))
        << "nothing says that the recorder is gone";
    SaveShot(m_pDlg.get(), "sarnek-link-lost.png");
    // The frozen playback ends by its time-out; its stop cannot reach the
    // recorder.
    m_timers.Advance(m_pDlg->TimeoutMs());
    EXPECT_EQ(m_pDlg->PlayMode(), 0);
    EXPECT_TRUE(m_messages.empty());

    std::string error;
    ASSERT_TRUE(m_sim.Start(BasicConfig("[Camera1]\nRecordKind=2\n"), error, port)) << error;
    ASSERT_TRUE(m_sim.WaitForLine("LOGIN admin ok", 30000)) << "the window did not log in again";
    EXPECT_TRUE(WaitFor([&] { return !ShowsStatusBand(m_pDlg->Screen()); })) << "the link is still said lost";
    SaveShot(m_pDlg.get(), "sarnek-link-back.png");

    ClickSkinItem(m_pDlg.get(), m_pDlg->Skin(), "ID_AVISAVE");
    EXPECT_NE(m_pDlg->ExportDialog(), nullptr) << "export refused after the recorder came back";
    if (CClipExportDlg* exporter = m_pDlg->ExportDialog())
        exporter->CloseDialog();
    ClickSkinItem(m_pDlg.get(), m_pDlg->Skin(), "ID_BTN_SPLIT4");
    EXPECT_EQ(m_pDlg->TileCount(), 4) << "four tiles refused after the recorder came back";
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    EXPECT_FALSE(m_pDlg->HasEnded());
}

// The tile layout dialog shows its buttons at rest and its camera menu in
// the window's look; the camera chosen for a tile is what the tile shows
// after OK.
TEST_F(SarnekEndToEnd, TheLayoutDialogShowsItsButtonsAndOkShowsTheChosenCamera)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(OpenTodaysHours());
    CTimeTableRow* row = m_pDlg->HourRow(0);
    QTest::mouseClick(row, Qt::LeftButton, {}, Centre(CTimeTableRow::CellRect(row->width(), row->height(), 24, 10)));
    ASSERT_TRUE(WaitFor([&] { return StampInTile(m_pDlg->Screen(), 0, 352, 288).size() == 9; })) << "no picture";
    ASSERT_EQ(StampInTile(m_pDlg->Screen(), 0, 352, 288)[7], '0'); // camera 1

    const std::string folder = OSTREL_BIN_DIR;
    CBitmapSkin items;
    items.Init(folder + "/skin/search.ini");
    for (const char* item : {"ID_USERSCREEN_OK", "ID_USERSCREEN_CANCEL", "ID_USERSCREEN_RESET"})
        items.AddItem(item, 1, 0);
    QImage atRest, chosen, menuShot;
    m_pDlg->Hooks().layout = [&](int tiles, std::array<int, 32>& table) {
        CSkinPicture picture;
        picture.LoadFromFile(folder + "/skin/search.bmp");
        CSplitLayoutDlg dlg(folder + "/skin/search.ini", &picture, m_pDlg.get());
        dlg.m_nTiles = tiles;
        dlg.m_table = table;
        // The camera menu, answered as a person does: "CAM 2" clicked.
        QTimer menuWatch;
        menuWatch.setInterval(20);
        QObject::connect(&menuWatch, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || menu->actions().size() < 2)
                return;
            menuWatch.stop();
            menuShot = menu->grab().toImage();
            QAction* second = menu->actions().at(1);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(second).center());
        });
        QTimer::singleShot(0, &dlg, [&] {
            atRest = dlg.grab().toImage();
            menuWatch.start();
            QTest::mouseClick(&dlg, Qt::LeftButton, {}, Centre(dlg.CellRect(0)));
            chosen = dlg.grab().toImage();
            const QPoint ok = Centre(items.GetItemRect("ID_USERSCREEN_OK"));
            QTest::mousePress(&dlg, Qt::LeftButton, {}, ok);
            QTest::mouseRelease(&dlg, Qt::LeftButton, {}, ok);
            if (dlg.isVisible())
                dlg.reject(); // no OK face to click: the test goes on to fail
        });
        if (dlg.exec() != QDialog::Accepted)
            return false;
        table = dlg.m_table;
        return true;
    };
    // A person's double click: a click, then the second press.
    const QPoint four = Centre(m_pDlg->Skin().GetItemRect("ID_BTN_SPLIT4"));
    QTest::mouseClick(m_pDlg.get(), Qt::LeftButton, {}, four);
    QTest::mouseDClick(m_pDlg.get(), Qt::LeftButton, {}, four);
    QTest::mouseRelease(m_pDlg.get(), Qt::LeftButton, {}, four);
    ASSERT_FALSE(atRest.isNull());
    std::filesystem::create_directories(folder + "/../screenshots");
    atRest.save(QString::fromStdString(folder + "/../screenshots/sarnek-layout-at-rest.png"));
    chosen.save(QString::fromStdString(folder + "/../screenshots/sarnek-layout-chosen.png"));
    menuShot.save(QString::fromStdString(folder + "/../screenshots/sarnek-layout-menu.png"));
    // Each button's face is there before any click: more than the plain
    // panel within its rectangle.
    const QColor panel = atRest.pixelColor(4, atRest.height() / 2);
    for (const char* item : {"ID_USERSCREEN_OK", "ID_USERSCREEN_CANCEL", "ID_USERSCREEN_RESET"}) {
        const win::RECT r = items.GetItemRect(item);
        int face = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                face += atRest.pixelColor(x, y) != panel;
        EXPECT_GT(face, (r.right - r.left) * (r.bottom - r.top) / 2) << item << " shows no face at rest";
    }
    ASSERT_FALSE(menuShot.isNull()) << "no camera menu";
    EXPECT_LT(testsupport::MeanGrey(menuShot), 90) << "the camera menu is a light default menu";
    EXPECT_EQ(m_pDlg->TableEntry(0), 1);
    EXPECT_EQ(m_pDlg->TableEntry(1), 0);
    EXPECT_EQ(m_pDlg->GroupLabel(0), "2");
    // Tile 1 shows camera 2 now, and tile 2 camera 1.
    EXPECT_TRUE(WaitFor([&] {
        const std::string a = StampInTile(m_pDlg->Screen(), 0, 352, 288);
        const std::string b = StampInTile(m_pDlg->Screen(), 1, 352, 288);
        return a.size() == 9 && b.size() == 9 && a[7] == '1' && b[7] == '0';
    }, 10000)) << "tile 1 shows " << StampInTile(m_pDlg->Screen(), 0, 352, 288) << ", tile 2 "
               << StampInTile(m_pDlg->Screen(), 1, 352, 288);
    SaveShot(m_pDlg.get(), "sarnek-layout-after-ok.png");
}

// STILL's save dialog, the export dialog's folder chooser and PRINT's
// dialog wear the window's dark look, and the file dialogs name the drives
// as the user knows them: "C:\" in "Look in", the drives at the side.
TEST_F(SarnekEndToEnd, StillExportAndPrintDialogsWearTheWindowsLookAndNameTheDrives)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(OpenTodaysHours());
    CTimeTableRow* row = m_pDlg->HourRow(0);
    QTest::mouseClick(row, Qt::LeftButton, {}, Centre(CTimeTableRow::CellRect(row->width(), row->height(), 24, 10)));
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->Screen()->DrawCount(0) > 0; })) << "no picture";
    const std::string clips = win::DataPath("drives/d/Clips");
    std::filesystem::create_directories(clips);
    const std::string folder = std::string(OSTREL_BIN_DIR) + "/../screenshots/";
    std::filesystem::create_directories(folder);
    auto lookIn = [](QFileDialog* dialog) {
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
        return combo ? combo->currentText().toStdString() : std::string("(no Look in)");
    };
    auto places = [](QFileDialog* dialog) {
        std::vector<std::string> names;
        if (auto* side = dialog->findChild<QListView*>(QStringLiteral("sidebar")))
            for (int r = 0; r < side->model()->rowCount(); ++r)
                names.push_back(side->model()->index(r, 0).data().toString().toStdString());
        return names;
    };

    // STILL: a name typed into the dialog is saved on drive C:.
    std::string stillLookIn;
    std::vector<std::string> stillPlaces;
    std::vector<std::string> lookInList;
    const QImage still = testsupport::AnswerModal<QFileDialog>(
        [&] { ClickSkinItem(m_pDlg.get(), m_pDlg->Skin(), "ID_SAVEAS"); },
        [&](QFileDialog* dialog) {
            stillLookIn = lookIn(dialog);
            stillPlaces = places(dialog);
            // "Look in" opened: the places it offers to go up to.
            if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"))) {
                combo->showPopup();
                auto* list = qobject_cast<QListView*>(combo->view());
                for (int r = 0; list && r < combo->count(); ++r)
                    if (!list->isRowHidden(r) && combo->itemText(r) != QStringLiteral("Recent Places"))
                        lookInList.push_back(combo->itemText(r).toStdString());
                combo->hidePopup();
            }
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QStringLiteral("still1.jpg"));
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
    ASSERT_FALSE(still.isNull()) << "no save dialog";
    still.save(QString::fromStdString(folder + "sarnek-still-save-as.png"));
    EXPECT_LT(testsupport::MeanGrey(still), 90) << "the save dialog is light among dark windows";
    EXPECT_EQ(stillLookIn, "C:\\");
    ASSERT_FALSE(lookInList.empty());
    for (const std::string& place : lookInList)
        EXPECT_EQ(place.substr(0, 3), "C:\\") << "\"Look in\" offers " << place;
    EXPECT_NE(std::find(stillPlaces.begin(), stillPlaces.end(), "C:"), stillPlaces.end());
    EXPECT_NE(std::find(stillPlaces.begin(), stillPlaces.end(), "D:"), stillPlaces.end());
    EXPECT_TRUE(WaitFor([] { return std::filesystem::exists(win::DataPath("drives/c/still1.jpg")); }, 5000))
        << "the still was not saved on drive C:";

    // EXPORT's "...": the folder chooser.
    ClickSkinItem(m_pDlg.get(), m_pDlg->Skin(), "ID_AVISAVE");
    CClipExportDlg* exporter = m_pDlg->ExportDialog();
    ASSERT_NE(exporter, nullptr);
    std::string folderLookIn;
    const QImage chooser = testsupport::AnswerModal<QFileDialog>(
        [&] { ClickSkinItem(exporter, exporter->Skin(), "ID_AVIMAKE_SAVE_PATH_SELECT"); },
        [&](QFileDialog* dialog) {
            folderLookIn = lookIn(dialog);
            // The folder typed into the name line, as a user chooses one;
            // a selection in the list waits for the folder's listing.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(clips));
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
    ASSERT_FALSE(chooser.isNull()) << "no folder chooser";
    chooser.save(QString::fromStdString(folder + "sarnek-export-folder.png"));
    EXPECT_LT(testsupport::MeanGrey(chooser), 90) << "the folder chooser is light among dark windows";
    EXPECT_EQ(folderLookIn, "C:\\");
    EXPECT_EQ(exporter->SaveFolder(), "D:\\Clips\\");
    exporter->CloseDialog();

    // PRINT.
    const QImage print = testsupport::AnswerModal<QPrintDialog>(
        [&] { ClickSkinItem(m_pDlg.get(), m_pDlg->Skin(), "ID_PRINT"); },
        [](QPrintDialog* dialog) { QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection); });
    ASSERT_FALSE(print.isNull()) << "no print dialog";
    print.save(QString::fromStdString(folder + "sarnek-print.png"));
    EXPECT_LT(testsupport::MeanGrey(print), 90) << "the print dialog is light among dark windows";
    EXPECT_TRUE(m_messages.empty());
}

// After fast-backward play stops on a key frame, the tile's caption, a still
// and the export's start all carry that picture's own time.
TEST_F(SarnekEndToEnd, AStillAfterFastBackwardCarriesItsOwnPicturesTime)
{
    ASSERT_NO_FATAL_FAILURE(ShowEightOClock());
    ClickItem("ID_PLAY");
    ASSERT_TRUE(WaitFor([&] { return Shown() >= "080511700"; })) << Shown();
    ClickItem("ID_PLAY"); // stops
    ClickItem("ID_PLAY_FISRT");
    ASSERT_TRUE(WaitFor([&] { return !Shown().empty() && Shown() <= "080505000"; })) << Shown();
    ClickItem("ID_PLAY_FISRT"); // stops
    ASSERT_EQ(m_pDlg->PlayMode(), 0);
    const std::string stamp = Shown();
    ASSERT_EQ(stamp.substr(4), "05000") << "fast-backward shows key frames, one a second";
    const int second = std::stoi(stamp.substr(4, 2));
    m_pDlg->repaint();
    SaveShot(m_pDlg.get(), "sarnek-after-fast-backward.png");

    // The caption over the picture.
    char caption[32];
    std::snprintf(caption, sizeof caption, " 08:05:%02d:000 ", second);
    EXPECT_NE(m_pDlg->Screen()->LastCaption(0).find(caption), std::string::npos) << m_pDlg->Screen()->LastCaption(0);

    // The still: its trailer's content time is the picture's.
    const std::string still = testsupport::Root() + "/fast-back.jpg";
    SetStillDialogsForTesting([&](QWidget*) { return still; }, {});
    ClickItem("ID_SAVEAS");
    SetStillDialogsForTesting({}, {});
    const std::string jpeg = testsupport::ReadFile("fast-back.jpg");
    ASSERT_GT(jpeg.size(), AUTH_TRAILER_SIZE);
    const tagAUTH_STAMP trailer = authstamp::Unmask(
        authstamp::Parse(reinterpret_cast<const std::uint8_t*>(jpeg.data()) + jpeg.size() - AUTH_TRAILER_SIZE + 6));
    EXPECT_EQ(trailer.contentHour, 8);
    EXPECT_EQ(trailer.contentMinute, 5);
    EXPECT_EQ(trailer.contentSecond, second);
    const tagSEARCHFRAMETIME t = m_pDlg->FrameTime(0);
    EXPECT_EQ(MsStamp(((t.nHour * 60 + t.nMinute) * 60 + t.nSecond) * 1000 + t.nMilli), stamp);

    // The export starts at the picture's second.
    ClickItem("ID_AVISAVE");
    CClipExportDlg* dlg = m_pDlg->ExportDialog();
    ASSERT_NE(dlg, nullptr);
    const tagEXPORTTIME start = dlg->StartTime();
    EXPECT_EQ(start.nHour, 8);
    EXPECT_EQ(start.nMinute, 5);
    EXPECT_EQ(start.nSecond, second);
    dlg->CloseDialog();
}

// One picture on, click by click, always shows the picture after the one on
// screen: from the hour's first picture, after the picture time-out stopped
// the stepping, and after play and stop. One picture back after a time-out
// shows the one before.
TEST_F(SarnekEndToEnd, SteppingShowsThePictureNextToTheOneOnScreen)
{
    ASSERT_NO_FATAL_FAILURE(ShowEightOClock());
    // A click shows the picture `delta` ms from the one on screen, and none
    // before the one it started from on the way.
    auto step = [&](const char* item, int delta, const std::string& label) {
        const int from = StampMs(Shown());
        ASSERT_GE(from, 0) << label;
        ClickItem(item);
        const std::string expected = MsStamp(from + delta);
        bool back = false;
        const bool ok = WaitFor([&] {
            const int now = StampMs(Shown());
            back = back || (now >= 0 && now < std::min(from, from + delta));
            return Shown() == expected;
        }, 10000);
        ASSERT_TRUE(ok) << label << ": " << MsStamp(from) << " went to " << Shown() << ", not " << expected;
        EXPECT_FALSE(back) << label << ": an earlier picture came on the way";
    };
    // No picture for the time-out's span: the stepping counts as stopped.
    auto timeOut = [&] {
        ASSERT_TRUE(WaitFor([&] { return m_timers.IsSet(SEARCH_TIMER_PICTURE); }));
        m_timers.Advance(m_pDlg->TimeoutMs());
        ASSERT_EQ(m_pDlg->PlayMode(), 0);
    };
    for (int i = 1; i <= 5; ++i)
        ASSERT_NO_FATAL_FAILURE(step("ID_PLAY_NEXT", 100, "from the hour's start, click " + std::to_string(i)));

    ASSERT_NO_FATAL_FAILURE(timeOut());
    for (int i = 1; i <= 4; ++i)
        ASSERT_NO_FATAL_FAILURE(step("ID_PLAY_NEXT", 100, "after the time-out, click " + std::to_string(i)));
    m_pDlg->repaint();
    SaveShot(m_pDlg.get(), "sarnek-step-after-timeout.png");

    // Play into second 6, stop, and step on from the picture it stopped at
    // (the time-out first ends the stepping, so that Play plays).
    ASSERT_NO_FATAL_FAILURE(timeOut());
    ClickItem("ID_PLAY");
    ASSERT_TRUE(WaitFor([&] { return Shown() >= "080506300"; })) << Shown();
    ClickItem("ID_PLAY");
    ASSERT_EQ(m_pDlg->PlayMode(), 0);
    for (int i = 1; i <= 4; ++i)
        ASSERT_NO_FATAL_FAILURE(step("ID_PLAY_NEXT", 100, "after play and stop, click " + std::to_string(i)));
    m_pDlg->repaint();
    SaveShot(m_pDlg.get(), "sarnek-step-after-stop.png");

    // And one back, after another time-out.
    ASSERT_NO_FATAL_FAILURE(timeOut());
    ASSERT_NO_FATAL_FAILURE(step("ID_PLAY_PREVIOUS", -100, "one back after the time-out"));
}
