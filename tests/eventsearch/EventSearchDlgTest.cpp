// The smart search client's window against the in-process stand-in of the
// network library, with fake timers and real clicks: exact requests, rows,
// the end of a search, stepping, areas and the text page.

#include "EventPicture.h"
#include "EventSearchDlg.h"
#include "FakeNetSDK.h"
#include "FakeWindowTimers.h"
#include "ResultList.h"
#include "SearchPages.h"
#include "TempRoot.h"

#include "NetCodes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QMessageBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTimeEdit>

#include <filesystem>
#include <memory>

namespace {

// Packs a time as the library delivers it: seven 16-bit words, low byte first, with no weekday
// among them. The year 2006 is 0x07D6 and becomes D6 07. With every word zero it is the mark that
// ends a search.
std::vector<win::BYTE> Time(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    const int words[7] = {y, mo, d, h, mi, s, ms};
    std::vector<win::BYTE> out(14);
    for (int i = 0; i < 7; ++i) {
        out[2 * i] = static_cast<win::BYTE>(words[i] & 0xFF);
        out[2 * i + 1] = static_cast<win::BYTE>(words[i] >> 8);
    }
    return out;
}

// Several rounds, because handling one queued event may post another. Tests call it after firing a
// notification and before looking at the window.
void Drain()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void SaveShot(QWidget* widget, const char* name)
{
    const std::string folder = std::string(OSTREL_BIN_DIR) + "/../screenshots";
    std::filesystem::create_directories(folder);
    widget->grab().save(QString::fromStdString(folder + "/" + name));
}

// The timer hub and the network installer are members, so both are in place before Open builds a
// window, and they outlive it.
class EventSearchDlgTest : public ::testing::Test {
protected:
    // The hooks are set before OnInitDialog so that nothing raised during start-up gets past them.
    // The fake is fetched afterwards, once the window has made its network object.
    void Open(const std::string& line)
    {
        m_pDlg = std::make_unique<CEventSearchDlg>(ParseClientCommandLine(line));
        m_pDlg->Hooks().messageBox = [this](const std::string& text) { m_messages.push_back(text); };
        // Keeps just the byte count and the size of a saved picture, so that pressing Save writes
        // no file.
        m_pDlg->Hooks().save = [this](const std::vector<win::BYTE>& bits, int w, int h, const win::SYSTEMTIME&, int) {
            m_saved.push_back({static_cast<int>(bits.size()), w, h});
        };
        m_pDlg->OnInitDialog();
        m_pDlg->show();
        m_pFake = m_installer.Last();
        ASSERT_NE(m_pFake, nullptr);
    }

    // Fires a search notification for camera 0. Without text the length is 0. A time of all zeros
    // makes it the end of the search instead of a row.
    void Hit(int code, const std::vector<win::BYTE>& time, const std::string& text = {})
    {
        m_pFake->FireSearch(0, code, 0, time.data(), static_cast<int>(time.size()), 0, 0,
                            reinterpret_cast<const win::BYTE*>(text.data()), static_cast<int>(text.size()));
    }

    // The hooks write into m_messages and m_saved, which are declared after the window and would
    // be destroyed before it.
    void TearDown() override { m_pDlg.reset(); }

    CFakeTimerHub m_timers;
    CFakeNetInstaller m_installer;
    std::unique_ptr<CEventSearchDlg> m_pDlg;
    // Not owned here, and null until Open has run.
    CFakeNetSDK* m_pFake = nullptr;
    std::vector<std::string> m_messages;
    // Byte count, width and height of each saved picture.
    std::vector<std::array<int, 3>> m_saved;
};

TEST_F(EventSearchDlgTest, ConnectsWithTheCommandLineAndMovesToTheStartOnReady)
{
    Open("/r10.1.2.3 /h99 /aop /bpw /c2 /t20240517102030");
    const auto add = m_pFake->Calls("AddSiteInfo");
    ASSERT_EQ(add.size(), 1u);
    // The address appears twice, then come the user and the password. The sixth value is the port,
    // 3000 when no /p is given. The 99 of /h appears nowhere.
    EXPECT_EQ(add[0].args, (std::vector<std::string>{"10.1.2.3", "10.1.2.3", "op", "pw", "0", "3000", "3001", "8800",
                                                     "3003"}));
    EXPECT_EQ(m_pFake->Names()[0], "Initialize");
    EXPECT_EQ(m_pFake->Count("SetSearchProc2"), 1);
    ASSERT_EQ(m_pFake->Count("StartSearch"), 1);
    // The move has to wait for this notification, which says that the connection is ready.
    m_pFake->FireSearch(0, STATEDEFINE_NET_READY, 0);
    const auto move = m_pFake->Calls("RequestMoveSecond");
    ASSERT_EQ(move.size(), 1u);
    // The digits after /t are split into numbers without leading zeros, so 05 becomes 5. The last
    // value is the camera from /c.
    EXPECT_EQ(move[0].args, (std::vector<std::string>{"0", "2024", "5", "17", "10", "20", "30", "2"}));
}

TEST_F(EventSearchDlgTest, PortGivenAndDefaultsFromTheSettingsFile)
{
    // Written before Open, because the window takes its defaults while it starts. The command line
    // gives just the port, so address, user and password must come from here.
    testsupport::WriteFile("ostrel.ini", "[Yarlow]\nDefaultUser=night\nDefaultPassword=shift\nDefaultAddress=10.9.9.9\n");
    Open("/p3005");
    const auto add = m_pFake->Calls("AddSiteInfo");
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].args[0], "10.9.9.9");
    EXPECT_EQ(add[0].args[2], "night");
    EXPECT_EQ(add[0].args[3], "shift");
    EXPECT_EQ(add[0].args[5], "3005");
}

// With no switches at all the address falls back to this machine.
TEST_F(EventSearchDlgTest, NoBuiltInAccount)
{
    Open("");
    const auto add = m_pFake->Calls("AddSiteInfo");
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].args[0], "127.0.0.1");
    EXPECT_EQ(add[0].args[2], "");
    EXPECT_EQ(add[0].args[3], "");
}

TEST_F(EventSearchDlgTest, BoxesOnlyWithDataAndPictureOfWidthZeroChangesNothing)
{
    Open("/r1.1.1.1");
    // A notification without data is silent; the same code with a single byte of data, as below,
    // brings a message with its name.
    m_pFake->FireSearch(0, STATEDEFINE_DATA_NODATA, 0);
    Drain();
    EXPECT_TRUE(m_messages.empty());
    const win::BYTE one = 1;
    m_pFake->FireSearch(0, STATEDEFINE_DATA_NODATA, 0, nullptr, 0, 0, 0, &one, 1);
    m_pFake->FireSearch(0, STATEDEFINE_DATA_ENDOFSEARCH, 0, nullptr, 0, 0, 0, &one, 1);
    m_pFake->FireSearch(0, STATEDEFINE_DATA_ERROR, 0, nullptr, 0, 0, 0, &one, 1);
    Drain();
    EXPECT_EQ(m_messages, (std::vector<std::string>{"STATEDEFINE_DATA_NODATA", "STATEDEFINE_DATA_ENDOFSEARCH",
                                                    "STATEDEFINE_DATA_ERROR"}));
    const auto time = Time(2024, 5, 17, 10, 0, 0);
    std::vector<win::BYTE> bits(16 * 16 * 3, 0x80);
    // The width is 0 while the time, height and data are all usable, so the width alone has to
    // stop the picture. Had it been taken, the held camera would be 1 and not -1.
    m_pFake->FireSearch(0, STATEDEFINE_DATA_IMAGE, 1, time.data(), 14, 0, 16, bits.data(),
                        static_cast<int>(bits.size()));
    Drain();
    EXPECT_EQ(m_pDlg->HeldPicture().nCamera, -1);
    EXPECT_FALSE(m_pDlg->SaveButton()->isEnabled());
}

TEST_F(EventSearchDlgTest, PictureIsHeldDrawnWithCaptionAndTooLargeIsRefused)
{
    Open("/r1.1.1.1");
    const auto time = Time(2006, 12, 1, 10, 20, 30, 450);
    // Three bytes a pixel in the order blue, green, red, which is why the red goes to offset 2.
    std::vector<win::BYTE> bits(64 * 48 * 3);
    for (std::size_t i = 0; i < bits.size(); i += 3)
        bits[i + 2] = 0xFF; // red
    m_pFake->FireSearch(0, STATEDEFINE_DATA_IMAGE, 0, time.data(), 14, 64, -48, bits.data(),
                        static_cast<int>(bits.size()));
    Drain();
    const tagHELDPICTURE held = m_pDlg->HeldPicture();
    EXPECT_EQ(held.nWidth, 64);
    // The sign is kept: a negative height means that the first stored row is the top one, and
    // drawing depends on it.
    EXPECT_EQ(held.nHeight, -48);
    // The caption shows the camera counted from 1, so camera 0 becomes 01.
    EXPECT_EQ(held.strCaption, "01:2006-12-01 10:20:30:450");
    EXPECT_TRUE(m_pDlg->SaveButton()->isEnabled());
    EXPECT_TRUE(m_pDlg->PrintButton()->isEnabled());
    EXPECT_EQ(m_pDlg->Picture()->DrawCount(), 1);
    const QImage shown = m_pDlg->Picture()->BackBuffer();
    EXPECT_EQ(QColor(shown.pixel(300, 250)), QColor(255, 0, 0));
    // A picture that says it is larger than any recorder's is not copied.
    std::vector<win::BYTE> big(800 * 600 * 3);
    // The buffer really holds 800 by 600 pixels, so the size limit is what refuses it and not the
    // length check.
    m_pFake->FireSearch(0, STATEDEFINE_DATA_IMAGE, 3, time.data(), 14, 800, 600, big.data(),
                        static_cast<int>(big.size()));
    // Nor one shorter than its size says.
    m_pFake->FireSearch(0, STATEDEFINE_DATA_IMAGE, 3, time.data(), 14, 64, 48, bits.data(), 100);
    Drain();
    EXPECT_EQ(m_pDlg->HeldPicture().nCamera, 0);
    EXPECT_EQ(m_pDlg->Picture()->DrawCount(), 1);
    QTest::mouseClick(m_pDlg->SaveButton(), Qt::LeftButton);
    ASSERT_EQ(m_saved.size(), 1u);
    EXPECT_EQ(m_saved[0][0], 64 * 48 * 3);
}

TEST_F(EventSearchDlgTest, AreasDrawnByDragsAreSentInQuarterUnits)
{
    Open("/r1.1.1.1 /t20061201102030");
    CEventPicture* picture = m_pDlg->Picture();
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(40, 40));
    // The moves follow the diagonal: x = 50 gives y = 40 + 10 * 60 / 80 = 47, and x = 120 gives
    // 100, the point of release.
    for (int x = 50; x <= 120; x += 10)
        QTest::mouseMove(picture, QPoint(x, 40 + (x - 40) * 60 / 80));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(120, 100));
    ASSERT_EQ(m_pDlg->AreaCount(), 1);
    EXPECT_EQ(m_pDlg->Area(0).x1, 40);
    EXPECT_EQ(m_pDlg->Area(0).y2, 100);
    // A drag up and to the left is kept as it came.
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(150, 160));
    ASSERT_EQ(m_pDlg->AreaCount(), 2);
    Drain();
    // Both outlines are on the screen, in red over black.
    const QImage screen = picture->Screen();
    // The back buffer holds the picture without outlines, the screen has them on top. (40,70) is
    // on the left edge of the first area and (150,170) on that of the second; (80,70) lies inside
    // the first and touches no edge.
    EXPECT_NE(screen.pixel(40, 70), picture->BackBuffer().pixel(40, 70));
    EXPECT_NE(screen.pixel(150, 170), picture->BackBuffer().pixel(150, 170));
    EXPECT_EQ(screen.pixel(80, 70), picture->BackBuffer().pixel(80, 70));
    SaveShot(m_pDlg.get(), "yarlow-motion-areas.png");

    QTest::mouseClick(m_pDlg->MotionPage()->SearchButton(), Qt::LeftButton);
    const auto calls = m_pFake->Calls("RequestMotionSearch");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[1], "2006-12-01 10:20:30");
    // The end carries a clock time without a date: the last second of the hour the start lies in.
    EXPECT_EQ(calls[0].args[2], "0000-00-00 10:59:59");
    EXPECT_EQ(calls[0].args[4], "80");
    EXPECT_EQ(calls[0].args[5], "80");
    // Each corner is divided by 4 with the rest dropped: 40,40 to 120,100 gives 10,10,30,25. In
    // the second area 150 / 4 gives 37, and its corners stay in the order they were drawn, larger
    // first.
    EXPECT_EQ(calls[0].args[6], "10,10,30,25,50,50,37,40");
    // The count is of numbers, four for each area, and not of areas.
    EXPECT_EQ(calls[0].args[7], "8");
    EXPECT_FALSE(m_pDlg->MotionPage()->SearchButton()->isEnabled());
    EXPECT_FALSE(m_pDlg->MotionPage()->ClearButton()->isEnabled());
    EXPECT_FALSE(m_pDlg->Tabs()->isEnabled());

    // Stop: the tabs come back, a zero request goes out.
    QTest::mouseClick(m_pDlg->MotionPage()->StopButton(), Qt::LeftButton);
    // The recorded calls pile up, so entry 0 is still the search and entry 1 is the stop.
    const auto stop = m_pFake->Calls("RequestMotionSearch");
    ASSERT_EQ(stop.size(), 2u);
    EXPECT_EQ(stop[1].args[1], "0000-00-00 00:00:00");
    EXPECT_EQ(stop[1].args[7], "0");
    EXPECT_TRUE(m_pDlg->Tabs()->isEnabled());
    EXPECT_TRUE(m_pDlg->MotionPage()->SearchButton()->isEnabled());

    // Clear Area: the outlines go and the next drag starts at entry 0.
    QTest::mouseClick(m_pDlg->MotionPage()->ClearButton(), Qt::LeftButton);
    EXPECT_EQ(m_pDlg->AreaCount(), 0);
    Drain();
    // Painted at once and not when the loop gets to it, so that the comparison sees a screen
    // without outlines.
    picture->repaint();
    EXPECT_EQ(picture->Screen(), picture->BackBuffer());
}

// A request carries at most seven areas, and 7 x 4 numbers make 28, though the table itself holds
// more. The second loop brings the attempts to five more than EVENT_AREA_TABLE, and the count must
// stop at the table's size.
TEST_F(EventSearchDlgTest, EightAreasSendSevenAndAFullTableTakesNoMore)
{
    Open("/r1.1.1.1");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(m_pDlg->OnAreaBegin(4 * i, 4 * i), 1);
        EXPECT_EQ(m_pDlg->OnAreaEnd(4 * i + 8, 4 * i + 8), 1);
    }
    m_pDlg->OnMotionSearch(true);
    EXPECT_EQ(m_pFake->Calls("RequestMotionSearch")[0].Int(7), 28);
    for (int i = 8; i < EVENT_AREA_TABLE + 5; ++i) {
        m_pDlg->OnAreaBegin(1, 1);
        m_pDlg->OnAreaEnd(2, 2);
    }
    EXPECT_EQ(m_pDlg->AreaCount(), EVENT_AREA_TABLE);
}

// Areas belong to the motion tab. A return of 0 says that the press was not taken, where the
// motion tab gives 1.
TEST_F(EventSearchDlgTest, PressesOnTheTextTabChangeNothing)
{
    Open("/r1.1.1.1");
    m_pDlg->OnSelChangeTab(1);
    EXPECT_EQ(m_pDlg->OnAreaBegin(10, 10), 0);
    EXPECT_EQ(m_pDlg->OnAreaEnd(50, 50), 0);
    EXPECT_EQ(m_pDlg->AreaCount(), 0);
}

// Follows a motion search from its hits to a click on a row. Row numbers shown in the first column
// start at 1, while CurrentRow, the slider and the label start at 0.
TEST_F(EventSearchDlgTest, MotionHitsThenEndGiveRowsSliderAndLabel)
{
    Open("/r1.1.1.1 /c0");
    m_pDlg->OnMotionSearch(true);
    Hit(STATEDEFINE_DATA_MOTIONHIT, Time(2006, 12, 1, 10, 20, 30, 450));
    Hit(STATEDEFINE_DATA_MOTIONHIT, Time(2006, 12, 1, 10, 21, 0, 0));
    Hit(STATEDEFINE_DATA_MOTIONHIT, Time(2006, 12, 1, 10, 22, 5, 100));
    // The time of all zeros closes the search: it brings the message and frees the buttons but
    // adds no row, so four notifications give three rows.
    Hit(STATEDEFINE_DATA_MOTIONHIT, Time(0, 0, 0, 0, 0, 0));
    Drain();
    CResultList* list = m_pDlg->List();
    ASSERT_EQ(list->RowCount(), 3);
    EXPECT_EQ(list->CellText(0, 0), "1");
    EXPECT_EQ(list->CellText(2, 0), "3");
    EXPECT_EQ(list->CellText(0, 1), "2006-12-01 10:20:30 450");
    EXPECT_EQ(list->CellText(0, 2), "01");
    EXPECT_EQ(m_messages, (std::vector<std::string>{"Search End"}));
    EXPECT_EQ(m_pDlg->Slider()->maximum(), 2);
    // The number on the right is the last index and not the count of rows.
    EXPECT_EQ(m_pDlg->CountLabel()->text(), QStringLiteral("0 / 2"));
    EXPECT_TRUE(m_pDlg->Tabs()->isEnabled());
    EXPECT_TRUE(m_pDlg->MotionPage()->SearchButton()->isEnabled());
    EXPECT_TRUE(list->GetCellTip(0, 3).empty());

    // A click on a row moves there to the millisecond.
    const QRect r = list->visualItemRect(list->topLevelItem(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    const auto moves = m_pFake->Calls("RequestMoveMilliSecond");
    ASSERT_EQ(moves.size(), 1u);
    // The site comes first, then the row's time down to its 100 milliseconds, and the camera last.
    EXPECT_EQ(moves[0].args, (std::vector<std::string>{"0", "2006", "12", "1", "10", "22", "5", "100", "0"}));
    EXPECT_EQ(m_pDlg->CurrentRow(), 2);
    EXPECT_EQ(m_pDlg->Slider()->value(), 2);
    EXPECT_EQ(m_pDlg->CountLabel()->text(), QStringLiteral("2 / 2"));
}

// The window opens on the motion tab, so a text hit that arrives there is dropped.
TEST_F(EventSearchDlgTest, HitsOfTheOtherTabAreNotRows)
{
    Open("/r1.1.1.1");
    Hit(STATEDEFINE_DATA_TEXTHIT, Time(2006, 12, 1, 10, 20, 30), "SALE");
    Drain();
    EXPECT_EQ(m_pDlg->List()->RowCount(), 0);
    EXPECT_TRUE(m_messages.empty());
}

// Stepping advances in two ways: when a picture arrives, or after two seconds without one. Each
// change of row below is caused by one of the two, so the order of pictures and timer moves
// matters.
TEST_F(EventSearchDlgTest, SteppingForwardAndBackWithTimerAndContinuation)
{
    Open("/r1.1.1.1");
    // The text page's field request a second after start counts the results anew.
    m_timers.Advance(1000);
    m_pDlg->OnMotionSearch(true);
    // The seconds 0 to 4 match the row indexes, so a move request tells which row it was for.
    for (int i = 0; i < 5; ++i)
        Hit(STATEDEFINE_DATA_MOTIONHIT, Time(2006, 12, 1, 10, 20, i));
    Hit(STATEDEFINE_DATA_MOTIONHIT, Time(0, 0, 0, 0, 0, 0));
    Drain();
    ASSERT_EQ(m_pDlg->ResultCount(), 5);
    m_pDlg->ShowRow(1);
    m_pFake->ClearCalls();
    // The click itself takes the first step, from row 1 to row 2, and the button stays down while
    // stepping goes on.
    QTest::mouseClick(m_pDlg->ForwardButton(), Qt::LeftButton);
    EXPECT_EQ(m_pDlg->CurrentRow(), 2);
    EXPECT_TRUE(m_pDlg->ForwardButton()->isChecked());
    // The picture of the row brings the next step.
    std::vector<win::BYTE> bits(16 * 16 * 3);
    const auto time = Time(2006, 12, 1, 10, 20, 2);
    // 16 x 16 x 3 is 768 bytes, so the picture passes the length check and can drive the next
    // step.
    m_pFake->FireSearch(0, STATEDEFINE_DATA_IMAGE, 0, time.data(), 14, 16, 16, bits.data(), 768);
    Drain();
    EXPECT_EQ(m_pDlg->CurrentRow(), 3);
    // Two seconds without a picture: the timer steps on.
    m_timers.Advance(2000);
    EXPECT_EQ(m_pDlg->CurrentRow(), 4);
    // Row 4 is the last one, so the timer has nowhere to go.
    m_timers.Advance(2000);
    EXPECT_EQ(m_pDlg->CurrentRow(), 4);
    // A picture arriving at the last row ends the stepping. It carries the time of row 2, so the
    // step does not depend on the picture's time matching the current row.
    m_pFake->FireSearch(0, STATEDEFINE_DATA_IMAGE, 0, time.data(), 14, 16, 16, bits.data(), 768);
    Drain();
    EXPECT_EQ(m_pDlg->StepMode(), STEP_NONE);
    EXPECT_FALSE(m_pDlg->ForwardButton()->isChecked());

    // Skip 2 backward from row 4 reaches row 1, then row... none (1 - 3 < 0).
    m_pDlg->SkipList()->setCurrentIndex(2);
    QTest::mouseClick(m_pDlg->BackButton(), Qt::LeftButton);
    EXPECT_EQ(m_pDlg->CurrentRow(), 1);
    m_timers.Advance(2000);
    EXPECT_EQ(m_pDlg->CurrentRow(), 1);
    // || stops everything.
    m_pDlg->SkipList()->setCurrentIndex(0);
    QTest::mouseClick(m_pDlg->PauseButton(), Qt::LeftButton);
    EXPECT_EQ(m_pDlg->StepMode(), STEP_NONE);
    EXPECT_FALSE(m_pDlg->BackButton()->isChecked());
    // Backward with skip 0 from row 1 lands on row 0.
    QTest::mouseClick(m_pDlg->BackButton(), Qt::LeftButton);
    EXPECT_EQ(m_pDlg->CurrentRow(), 0);
    const auto moves = m_pFake->Calls("RequestMoveMilliSecond");
    // Argument 6 is the second of the requested time, and row 0 was given second 0.
    EXPECT_EQ(moves.back().Int(6), 0);
}

// Neither way of moving may be used when there is no row to take a time from.
TEST_F(EventSearchDlgTest, SliderOnAnEmptyListDoesNothing)
{
    Open("/r1.1.1.1");
    m_pDlg->ShowRow(0);
    m_pDlg->Slider()->setValue(0);
    EXPECT_EQ(m_pFake->Count("RequestMoveMilliSecond") + m_pFake->Count("RequestMovePos"), 0);
}

TEST_F(EventSearchDlgTest, TextPageAsksForFieldsAfterASecondAndOnACameraChange)
{
    Open("/r1.1.1.1 /c1");
    EXPECT_EQ(m_pFake->Count("RequestPosEventList2"), 0);
    // The fake clock stands still until it is moved, so the request can be checked just before and
    // just after the second is up.
    m_timers.Advance(1000);
    auto asks = m_pFake->Calls("RequestPosEventList2");
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].args, (std::vector<std::string>{"0", "1"}));
    // Five more seconds bring no second request: the timer fires once.
    m_timers.Advance(5000);
    EXPECT_EQ(m_pFake->Count("RequestPosEventList2"), 1);

    // Each field is a digit and a name closed by a comma. The lists show the name without the
    // digit, after two fixed entries, so Amount is at index 2 and Time at index 3.
    const std::string fields = "1Amount,2Time,";
    m_pFake->FireSearch(0, STATEDEFINE_DATA_POSTEXT, 1, nullptr, 0, 0, 0,
                        reinterpret_cast<const win::BYTE*>(fields.data()), static_cast<int>(fields.size()));
    Drain();
    CTextSearchPage* page = m_pDlg->TextPage();
    ASSERT_EQ(page->ConditionList(0)->count(), 4);
    EXPECT_EQ(page->ConditionList(0)->itemText(2), QStringLiteral("Amount"));
    EXPECT_EQ(page->ConditionList(2)->itemText(3), QStringLiteral("Time"));

    m_pDlg->OnSelChangeTab(1);
    page->CameraList()->setCurrentIndex(4);
    // Setting the index alone does not emit activated. The list's index is the camera number that
    // goes into the request.
    emit page->CameraList()->activated(4);
    asks = m_pFake->Calls("RequestPosEventList2");
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[1].Int(1), 4);
}

// Measures the room for the text instead of comparing pictures, so that a change of font or style
// that cuts the longest fixed entry is noticed.
TEST_F(EventSearchDlgTest, TheConditionListsShowTheirItemsWhole)
{
    Open("/r1.1.1.1 /c1");
    m_pDlg->OnSelChangeTab(1);
    m_pDlg->show();
    CTextSearchPage* page = m_pDlg->TextPage();
    // A hidden page may not have been laid out yet, and its geometry would then mean nothing.
    ASSERT_TRUE(page->isVisible());
    for (int row = 0; row < 3; ++row) {
        QComboBox* list = page->ConditionList(row);
        list->setCurrentIndex(1);
        ASSERT_EQ(list->currentText(), QStringLiteral("Full Text Search"));
        // The room the list gives its text, as the style draws it.
        QStyleOptionComboBox option;
        // initFrom fills in the general widget state such as size and font; what is special to a
        // combo box has to be set by hand before the style is asked.
        option.initFrom(list);
        option.editable = list->isEditable();
        option.currentText = list->currentText();
        const QRect field =
            list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        EXPECT_GE(field.width(), list->fontMetrics().horizontalAdvance(list->currentText())) << row;
        // Nothing of the row lies over the list or past the page.
        const QRect first = page->FirstValue(row)->geometry(), second = page->SecondValue(row)->geometry();
        EXPECT_GE(first.left(), list->geometry().right()) << row;
        EXPECT_LE(second.right(), page->width()) << row;
    }
    SaveShot(m_pDlg.get(), "yarlow-text-conditions.png");
}

// Goes through a whole text search: fields, conditions, request, hits with their positions, a move
// and a stop. Unlike a motion search, a stopped one keeps Search disabled until the end
// notification has come.
TEST_F(EventSearchDlgTest, TextSearchConditionsHitsTipsAndMovePos)
{
    Open("/r1.1.1.1 /t20061201090000");
    const std::string fields = "1Amount,2Time,";
    // Fired without waiting for the window's own request, so the lists can be filled at once.
    m_pFake->FireSearch(0, STATEDEFINE_DATA_POSTEXT, 0, nullptr, 0, 0, 0,
                        reinterpret_cast<const win::BYTE*>(fields.data()), static_cast<int>(fields.size()));
    Drain();
    m_pDlg->OnSelChangeTab(1);
    CTextSearchPage* page = m_pDlg->TextPage();
    // Choosing Time enables both values; Full Text only the first.
    page->ConditionList(0)->setCurrentIndex(3);
    emit page->ConditionList(0)->activated(3);
    EXPECT_TRUE(page->FirstValue(0)->isEnabled());
    EXPECT_TRUE(page->SecondValue(0)->isEnabled());
    page->ConditionList(1)->setCurrentIndex(1);
    emit page->ConditionList(1)->activated(1);
    EXPECT_TRUE(page->FirstValue(1)->isEnabled());
    EXPECT_FALSE(page->SecondValue(1)->isEnabled());
    QTest::keyClicks(page->FirstValue(0), "10");
    QTest::keyClicks(page->SecondValue(0), "20");
    QTest::keyClicks(page->FirstValue(1), "SALE");
    page->ToEdit()->setTime(QTime(9, 59, 59));
    QTest::mouseClick(page->SearchButton(), Qt::LeftButton);
    const auto search = m_pFake->Calls("RequestSearchText");
    ASSERT_EQ(search.size(), 1u);
    EXPECT_EQ(search[0].args[1], "2006-12-01 09:00:00");
    EXPECT_EQ(search[0].args[2], "2006-12-01 09:59:59");
    // Each of the three conditions is closed by a slash, and the unused third is just its slash.
    // That makes 10 + 7 + 1 = 18 characters, the length sent with it.
    EXPECT_EQ(search[0].args[6], "2,1,10,20/1,SALE//");
    EXPECT_EQ(search[0].Int(7), 18);
    EXPECT_FALSE(page->SearchButton()->isEnabled());
    EXPECT_FALSE(m_pDlg->Tabs()->isEnabled());

    // Set before the hits, because the notification itself carries no position and the row takes
    // number and file from the library.
    m_pFake->SetPosPointer(7, "D:\\pos\\0001.txt");
    const std::string longText = "SALE Amount=12.50 Time=101012 with a long tail of items that does not fit the column";
    Hit(STATEDEFINE_DATA_TEXTHIT, Time(2006, 12, 1, 9, 10, 12, 0), longText);
    Hit(STATEDEFINE_DATA_TEXTHIT, Time(2006, 12, 1, 9, 10, 40, 500), "REFUND");
    Drain();
    CResultList* list = m_pDlg->List();
    ASSERT_EQ(list->RowCount(), 2);
    EXPECT_EQ(list->CellText(0, 3), longText);
    EXPECT_EQ(list->CellText(0, 4), "7");
    EXPECT_EQ(list->CellText(0, 5), "D:\\pos\\0001.txt");
    EXPECT_EQ(list->GetCellTip(0, 3), longText);
    // The tip appears over the text column; the time column, checked next, gives none.
    const QPoint cell = list->visualRect(list->model()->index(0, 3)).center();
    EXPECT_EQ(list->TipAt(cell).toStdString(), longText);
    EXPECT_TRUE(list->TipAt(list->visualRect(list->model()->index(0, 1)).center()).isEmpty());

    // A row moves through the hit's position.
    m_pDlg->ShowRow(0);
    const auto movePos = m_pFake->Calls("RequestMovePos");
    ASSERT_EQ(movePos.size(), 1u);
    // The time is run together as year, month, weekday, day, hour, minute, second and
    // milliseconds: 2006 12 05 01 09 10 12 000. The 05 is Friday, filled in by the window, since
    // the hit brought no weekday.
    EXPECT_EQ(movePos[0].args, (std::vector<std::string>{"0", "2006120501091012000", "0", "7", "D:\\pos\\0001.txt"}));

    // Stop: the tabs come back, Search waits for the end; the count starts anew.
    QTest::mouseClick(page->StopButton(), Qt::LeftButton);
    EXPECT_TRUE(m_pDlg->Tabs()->isEnabled());
    EXPECT_FALSE(page->SearchButton()->isEnabled());
    // The stop is a second request of the same kind, with no condition string at all.
    EXPECT_EQ(m_pFake->Calls("RequestSearchText")[1].args[6], "(null)");
    // The end arrives as a text hit with a time of zeros; this is what frees the Search button.
    m_pFake->FireSearch(0, STATEDEFINE_DATA_TEXTHIT, 0, Time(0, 0, 0, 0, 0, 0).data(), 14);
    Drain();
    EXPECT_TRUE(page->SearchButton()->isEnabled());
    EXPECT_EQ(m_messages.back(), "Search End");

    SaveShot(m_pDlg.get(), "yarlow-text-hits.png");
}

// The slash closes a condition and the comma parts its values, so "A/2,9" would reach the recorder
// as more than one condition. The search is turned down before a request goes out, and Search
// stays enabled for another try.
TEST_F(EventSearchDlgTest, AValueWithTheGrammarsSeparatorsIsRefused)
{
    Open("/r1.1.1.1");
    m_pDlg->OnSelChangeTab(1);
    CTextSearchPage* page = m_pDlg->TextPage();
    page->ConditionList(0)->setCurrentIndex(1);
    emit page->ConditionList(0)->activated(1);
    QTest::keyClicks(page->FirstValue(0), "A/2,9");
    QTest::mouseClick(page->SearchButton(), Qt::LeftButton);
    EXPECT_EQ(m_pFake->Count("RequestSearchText"), 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("'/'"), std::string::npos);
    EXPECT_TRUE(page->SearchButton()->isEnabled());
}

TEST_F(EventSearchDlgTest, SearchWithoutConditionsSendsThreeSlashes)
{
    Open("/r1.1.1.1");
    m_pDlg->OnSelChangeTab(1);
    QTest::mouseClick(m_pDlg->TextPage()->SearchButton(), Qt::LeftButton);
    const auto search = m_pFake->Calls("RequestSearchText");
    ASSERT_EQ(search.size(), 1u);
    // Three empty conditions still send their closing slashes, so the string has length 3.
    EXPECT_EQ(search[0].args[6], "///");
    EXPECT_EQ(search[0].Int(7), 3);
}

TEST_F(EventSearchDlgTest, SwitchingTabsEmptiesTheListAndWidensText)
{
    Open("/r1.1.1.1");
    // No search was started: a hit that fits the current tab becomes a row all the same.
    Hit(STATEDEFINE_DATA_MOTIONHIT, Time(2006, 12, 1, 10, 20, 30));
    Drain();
    ASSERT_EQ(m_pDlg->List()->RowCount(), 1);
    EXPECT_TRUE(m_pDlg->List()->isColumnHidden(3));
    // A real click on the second tab, so the signal from the tab bar is tested along with the
    // handler.
    QTest::mouseClick(m_pDlg->Tabs(), Qt::LeftButton, {}, m_pDlg->Tabs()->tabRect(1).center());
    EXPECT_EQ(m_pDlg->CurrentTab(), 1);
    EXPECT_EQ(m_pDlg->List()->RowCount(), 0);
    EXPECT_FALSE(m_pDlg->List()->isColumnHidden(3));
    EXPECT_GT(m_pDlg->List()->columnWidth(3), m_pDlg->List()->columnWidth(1));
    EXPECT_TRUE(m_pDlg->TextPage()->isVisible());
    EXPECT_FALSE(m_pDlg->MotionPage()->isVisible());
}

// Each control sets the other, and a change from either side has to settle on one value.
// Sensitivity gives that value to the search.
TEST_F(EventSearchDlgTest, SensitivityEditAndSliderFollowEachOther)
{
    Open("/r1.1.1.1");
    CMotionSearchPage* page = m_pDlg->MotionPage();
    EXPECT_EQ(page->SensitivitySlider()->value(), 80);
    page->SensitivitySlider()->setValue(33);
    EXPECT_EQ(page->SensitivityEdit()->text(), QStringLiteral("33"));
    page->SensitivityEdit()->setText(QStringLiteral("55"));
    EXPECT_EQ(page->SensitivitySlider()->value(), 55);
    EXPECT_EQ(page->Sensitivity(), 55);
    // Values beyond 99 cannot be typed.
    page->SensitivityEdit()->clear();
    // Typed key by key, because the limit acts on what a user enters.
    QTest::keyClicks(page->SensitivityEdit(), "150");
    EXPECT_LE(page->SensitivityEdit()->text().toInt(), 99);
}

// Checks drawing on the widget alone, without a window around it: the order of rows by the sign of
// the height, and the outline that undoes itself.
TEST(EventPicture, RowOrderXorAndEmptyDisplay)
{
    CEventPicture picture;
    // Nothing drawn while the display rectangle is empty.
    const win::BYTE px[12] = {0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0};
    picture.DrawPicture("", 2, 2, px);
    EXPECT_EQ(picture.DrawCount(), 0);
    // Gives the picture a display rectangle; before this the draw was skipped and not counted.
    picture.SetZoom(100);
    // Bottom-up: the last stored row (blue) is at the top.
    picture.DrawPicture("", 2, 2, px);
    QImage shown = picture.BackBuffer();
    EXPECT_EQ(QColor(shown.pixel(100, 50)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(shown.pixel(100, 250)), QColor(255, 0, 0));
    // The same bytes with a negative height are read from the top, so red moves up.
    picture.DrawPicture("", 2, -2, px);
    shown = picture.BackBuffer();
    EXPECT_EQ(QColor(shown.pixel(100, 50)), QColor(255, 0, 0));

    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(qRgb(12, 200, 77));
    // A real copy, because the outline changes the pixels in place.
    const QImage before = image.copy();
    CEventPicture::XorOutline(image, 5, 5, 20, 18);
    EXPECT_NE(image, before);
    // Inverting the same pixels twice restores them, so an outline can be taken away without
    // redrawing the picture, provided both calls get the same corners.
    CEventPicture::XorOutline(image, 5, 5, 20, 18);
    EXPECT_EQ(image, before);
}

TEST(EventPicture, MouseGivesOneBeginDragsAndOneEnd)
{
    CEventPicture picture;
    std::vector<win::UINT> seen;
    picture.SetNotify([&](win::UINT m, int, int) {
        // Redraw notices are left out because their number follows the painting and not the mouse.
        if (m != WM_AREA_REDRAW)
            seen.push_back(m);
    });
    picture.show();
    // Moves without a pressed button must report nothing.
    QTest::mouseMove(&picture, QPoint(10, 10));
    QTest::mouseMove(&picture, QPoint(20, 20));
    EXPECT_TRUE(seen.empty());
    QTest::mousePress(&picture, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&picture, QPoint(20, 20));
    QTest::mouseMove(&picture, QPoint(30, 30));
    QTest::mouseRelease(&picture, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(seen, (std::vector<win::UINT>{WM_AREA_BEGIN, WM_AREA_DRAG, WM_AREA_DRAG, WM_AREA_END}));
}

TEST(EventPicture, ZoomRectangleIsCentredWithTruncatedHalves)
{
    // Half of 352 is 176, and at 50 percent the rectangle reaches 88 to each side: 176 - 88 = 88
    // and 176 + 88 = 264. The height gives 144 - 72 = 72 and 144 + 72 = 216.
    const win::RECT r = CEventPicture::ZoomRect(352, 288, 50);
    EXPECT_EQ(r.left, 88);
    EXPECT_EQ(r.top, 72);
    EXPECT_EQ(r.right, 264);
    EXPECT_EQ(r.bottom, 216);
    // Half of 351 is cut to 175. The left edge still comes to 0 and the right to the full 351,
    // where doubling the cut half would lose a pixel.
    const win::RECT odd = CEventPicture::ZoomRect(351, 287, 100);
    EXPECT_EQ(odd.left, 0);
    EXPECT_EQ(odd.right, 351);
}

} // namespace

namespace {

TEST(AboutBoxes, NameVersionAndOk)
{
    // Built but not run as a modal box, so the test can read and photograph it without anyone
    // pressing the button.
    auto yarlow = CEventSearchDlg::MakeAboutBox(nullptr);
    EXPECT_EQ(yarlow->text(), QString::fromUtf8("Yarlow 버전 1.0"));
    ASSERT_EQ(yarlow->buttons().size(), 1);
    EXPECT_EQ(yarlow->buttons()[0]->text(), QString::fromUtf8("확인"));
    yarlow->show();
    QApplication::processEvents();
    SaveShot(yarlow.get(), "yarlow-about.png");
}

} // namespace
