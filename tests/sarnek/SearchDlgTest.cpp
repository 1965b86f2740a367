// The main window's logic against the in-process stand-in of the network
// library, with fake timers: exact requests, and callback input the real
// library never lets through.

#include "FakeNetSDK.h"
#include "FakeWindowTimers.h"
#include "Gdi.h"
#include "SearchDlg.h"
#include "TempRoot.h"

#include "FakeWaveBackend.h"
#include "NetCodes.h"
#include "System.h"
#include "WaveBackend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QTest>

#include <memory>

namespace {

// Packs a time as the callbacks carry it: seven 16-bit words, low byte first, 14 bytes in all. The
// year 2024 is 0x07E8 and becomes E8 07.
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

// Builds the text form of a 32-camera flag list for comparison with a recorded argument.
// Flags({0}) gives a 1 followed by 31 zeros, separated by commas.
std::string Flags(std::initializer_list<int> on)
{
    std::string out;
    for (int c = 0; c < 32; ++c) {
        bool set = std::find(on.begin(), on.end(), c) != on.end();
        out += (c ? "," : "") + std::string(set ? "1" : "0");
    }
    return out;
}

// Holds a connected dialog whose outside effects are recorded: message boxes, sleeps, logins and
// program launches go into vectors, network calls into the fake library, and time moves when a
// test advances the timer hub.
class SearchDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pWave = std::make_shared<win::CFakeWaveBackend>();
        win::SetWaveBackend(m_pWave);
        tagSEARCHCOMMANDLINE line;
        line.strUser = "op";
        line.strPassword = "secret";
        line.strAddress = "10.1.2.3";
        line.nPort = 0;
        m_pDlg = std::make_unique<CSearchDlg>(line, OSTREL_BIN_DIR);
        auto& hooks = m_pDlg->Hooks();
        hooks.messageBox = [this](const std::string& text) { m_messages.push_back(text); };
        hooks.sleep = [this](int ms) { m_sleeps.push_back(ms); };
        // Returning false plays the part of Cancel in the login box, so a test that reaches this
        // hook also sees the window end.
        hooks.login = [this](tagSEARCHCOMMANDLINE& values) {
            m_logins.push_back(values);
            return false;
        };
        hooks.launch = [this](const std::string& file, const std::string& params, const std::string& folder) {
            m_launches.push_back({file, params, folder});
            return std::intptr_t{42};
        };
        m_pDlg->LoadSkin();
        m_pDlg->ConnectSite("op", "secret", "10.1.2.3", 0);
        // Read after ConnectSite, which makes the dialog's calls on this library. The fixture does
        // not own the pointer.
        m_pNet = m_installer.Last();
        ASSERT_NE(m_pNet, nullptr);
    }

    void TearDown() override
    {
        // The dialog goes first, while the backend its sound player may use is still installed.
        m_pDlg.reset();
        win::SetWaveBackend(nullptr);
    }

    // Lets the window thread take up what a callback has posted. Without it a test could look at
    // the dialog before the event had any effect.
    void Flush() { QApplication::processEvents(); }

    // Sends an event without data and then flushes, so its result can be checked on the next line.
    void Fire(int code, int camera = -1)
    {
        m_pNet->FireSearch(0, code, camera);
        Flush();
    }

    // A session that is up: connected, ready, positioned on 2024-05-17.
    void Ready()
    {
        // The connection comes before the ready event, as in a real login. No hour is chosen here:
        // tests that need pictures drawn click one themselves.
        Fire(STATEDEFINE_NET_CONNECTED);
        Fire(STATEDEFINE_NET_READY);
        m_pDlg->SetPosition(2024, 5, 17, 10, 0, 0);
    }

    // Sends one uncompressed picture of 2024-05-17 and flushes. A negative height means a top-down
    // picture, so the buffer is sized by its absolute value. A length of -1 stands for the right
    // size, width x rows x 3, while another value is passed on as it is to send a wrong or missing
    // picture.
    void Picture(int camera, int width, int height, int h, int mi, int s, int kind = 0, int length = -1)
    {
        const int rows = height < 0 ? -height : height;
        std::vector<win::BYTE> picture(static_cast<std::size_t>(width) * rows * 3 + 16, 0x40);
        auto info = Time(2024, 5, 17, h, mi, s);
        // The kind is the last argument and the time block is 14 bytes, the size that Time()
        // builds.
        m_pNet->FireSearch(0, STATEDEFINE_DATA_IMAGE, camera, info.data(), 14, width, height, picture.data(),
                           length < 0 ? width * rows * 3 : length, nullptr, nullptr, nullptr, 0, 'D', kind);
        Flush();
    }

    // The installer and the timer hub are declared before the dialog, so they exist before SetUp
    // builds it and outlive it at the end.
    CFakeNetInstaller m_installer;
    CFakeTimerHub m_timers;
    std::shared_ptr<win::CFakeWaveBackend> m_pWave;
    std::unique_ptr<CSearchDlg> m_pDlg;
    CFakeNetSDK* m_pNet = nullptr;
    std::vector<std::string> m_messages;
    std::vector<int> m_sleeps;
    std::vector<tagSEARCHCOMMANDLINE> m_logins;
    struct tagLAUNCH {
        std::string file, params, folder;
    };
    std::vector<tagLAUNCH> m_launches;
};

} // namespace

// SetUp has already connected, so this reads back the recorded calls. No event has come yet, which
// leaves the session in state 1 with the login timer running.
TEST_F(SearchDlgTest, ConnectsInOrder)
{
    const auto names = m_pNet->Names();
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "Initialize");
    const auto add = m_pNet->Calls("AddSiteInfo");
    ASSERT_EQ(add.size(), 1u);
    // The address fills the first two arguments, then come user, password and the port of 0 as
    // given. The numbers after it are sent along with that 0.
    EXPECT_EQ(add[0].args, (std::vector<std::string>{"10.1.2.3", "10.1.2.3", "op", "secret", "0", "3000", "3001",
                                                     "8800", "3003"}));
    EXPECT_EQ(m_pNet->Count("SetSearchProc2"), 1);
    EXPECT_EQ(m_pNet->Count("StartSearch"), 1);
    EXPECT_TRUE(m_timers.IsSet(SEARCH_TIMER_LOGIN));
    EXPECT_EQ(m_pDlg->SessionState(), 1);
    EXPECT_EQ(m_pDlg->TimeoutMs(), 4000); // [SYSTEM] TIMEOUT of the generated skin
}

// The login timer started with ConnectSite in SetUp. At 2999 ms nothing may happen, and the next
// millisecond makes the full three seconds.
TEST_F(SearchDlgTest, NoCallbackWithinThreeSecondsAsksToLogInAgain)
{
    m_timers.Advance(2999);
    EXPECT_TRUE(m_logins.empty());
    m_timers.Advance(1);
    ASSERT_EQ(m_logins.size(), 1u);
    EXPECT_EQ(m_logins[0].strUser, "op");
    EXPECT_EQ(m_logins[0].strAddress, "10.1.2.3");
    EXPECT_EQ(m_logins[0].nPort, 3007); // no port on the command line
    // Cancel ends the window; the session was taken down first.
    EXPECT_TRUE(m_pDlg->HasEnded());
    // The positions of the two names in the call list give the order: the search must stop before
    // the library is shut down.
    const auto names = m_pNet->Names();
    auto stop = std::find(names.begin(), names.end(), "StopSearch");
    auto uninit = std::find(names.begin(), names.end(), "Uninitialize");
    ASSERT_NE(stop, names.end());
    ASSERT_NE(uninit, names.end());
    EXPECT_LT(stop, uninit);
}

// The disconnect leaves the state at 1, the ready event raises it to 2, and the login timer then
// passes without asking for a login.
TEST_F(SearchDlgTest, AnyCallbackKeepsTheSession)
{
    // An unreachable recorder (111 before any 110) is no answer.
    Fire(STATEDEFINE_NET_DISCONNECTED);
    EXPECT_EQ(m_pDlg->SessionState(), 1);
    Fire(STATEDEFINE_NET_READY);
    EXPECT_EQ(m_pDlg->SessionState(), 2);
    // The same span that brings up the login box in the test above.
    m_timers.Advance(3000);
    EXPECT_TRUE(m_logins.empty());
    EXPECT_TRUE(m_messages.empty()); // no box of its own
}

// The refusal goes to the status word of the picture area, not to a message box. The login hook
// gets the values used before, password included.
TEST_F(SearchDlgTest, ARefusedLoginIsSaidAndAsksToLogInAgain)
{
    Fire(STATEDEFINE_NET_LOGINFAIL);
    EXPECT_EQ(m_pDlg->Screen()->StatusWord(), "LOGIN FAIL");
    ASSERT_EQ(m_logins.size(), 1u);
    EXPECT_EQ(m_logins[0].strPassword, "secret");
    EXPECT_TRUE(m_pDlg->HasEnded()); // Cancel
    EXPECT_TRUE(m_messages.empty());
}

// Runs the same round for two kinds of lost link, so the second pass also shows that the first
// left nothing behind.
TEST_F(SearchDlgTest, TheLinksStateIsSaidUntilANewLoginThatAsksTheRecorderAgain)
{
    Ready();
    m_pDlg->OnHourClicked(0, 10);
    struct Case {
        int code;
        const char* word;
    } cases[] = {{STATEDEFINE_NET_DISCONNECTED, "DISCONNECTED"}, {STATEDEFINE_NET_UNKNOWNERROR, "UNKNOWN ERROR"}};
    for (const Case& c : cases) {
        // While the link is down every playback is refused.
        Fire(c.code);
        EXPECT_EQ(m_pDlg->Screen()->StatusWord(), c.word);
        // A result of 0 is the recorder's refusal. The play command runs into it and the
        // capability falls from 2 to 1.
        m_pNet->SetResult("RequestSearch", 0);
        m_pDlg->PlayCommand(CSearchDlg::PLAY_FORWARD);
        // Ends whatever the refused command started, so the checks after the new login begin from
        // a stopped view.
        m_pDlg->StopPlayback(1);
        EXPECT_EQ(m_pDlg->Capability(), 1);
        // A new login: the words go, and the recorder is asked to play again.
        m_pNet->SetResult("RequestSearch", 1);
        // The connected event is enough to clear the word and restore the capability. No ready
        // event follows it here.
        Fire(STATEDEFINE_NET_CONNECTED);
        EXPECT_EQ(m_pDlg->Screen()->StatusWord(), "");
        EXPECT_EQ(m_pDlg->Capability(), 2);
        EXPECT_EQ(m_pDlg->ShowFourTiles(0), 1);
        // Back to the single view, so that the next case starts from the layout the first one had.
        EXPECT_EQ(m_pDlg->ShowSingleTile(), 1);
    }
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(m_logins.empty());
}

// Comes right after ConnectSite, without a ready session. Fire() flushes, so the login runs from
// the window's event loop before the count is taken.
TEST_F(SearchDlgTest, NoAuthorityLogsInAgainOnTheWindowThread)
{
    Fire(STATEDEFINE_NET_NOAUTHORITY);
    EXPECT_EQ(m_logins.size(), 1u);
}

TEST_F(SearchDlgTest, ARefusedSiteShowsTheMessageAndNoTimer)
{
    // This test needs a library that refuses the site from the start. The result must be prepared
    // before ConnectSite, because AddSiteInfo is called inside it.
    CFakeNetInstaller installer;
    installer.SetPrepare([](CFakeNetSDK& net) { net.SetResult("AddSiteInfo", -1); });
    CFakeTimerHub timers;
    CSearchDlg dlg(tagSEARCHCOMMANDLINE{}, OSTREL_BIN_DIR);
    std::vector<std::string> messages;
    dlg.Hooks().messageBox = [&](const std::string& t) { messages.push_back(t); };
    dlg.Hooks().sleep = [](int) {};
    dlg.ConnectSite("", "", "", 0);
    EXPECT_EQ(messages, std::vector<std::string>{"Add Error!!!"});
    // With no site added there is no answer to wait for, so the three-second timer stays off.
    EXPECT_FALSE(timers.IsSet(SEARCH_TIMER_LOGIN));
    // Empty values became the defaults of the settings file.
    const auto add = installer.Last()->Calls("AddSiteInfo");
    ASSERT_EQ(add.size(), 1u);
    // Argument 1 is the address and argument 2 the user. Both were passed in empty.
    EXPECT_EQ(add[0].args[1], "127.0.0.1");
    EXPECT_EQ(add[0].args[2], "1");
}

// The third lookup has no entry in the written file and so returns the fallback passed as its
// second argument.
TEST_F(SearchDlgTest, DefaultsComeFromTheSettingsFile)
{
    testsupport::WriteFile("ostrel.ini", "[Sarnek]\nDefaultUser=guest\nDefaultAddress=192.168.0.9\n");
    EXPECT_EQ(CSearchDlg::DefaultSetting("DefaultUser", "1"), "guest");
    EXPECT_EQ(CSearchDlg::DefaultSetting("DefaultAddress", "127.0.0.1"), "192.168.0.9");
    EXPECT_EQ(CSearchDlg::DefaultSetting("DefaultPassword", "1"), "1");
}

// The one request names the clock's year and month, not the May 2024 that Ready() sets afterwards.
TEST_F(SearchDlgTest, ReadyAsksForThisMonth)
{
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    Ready();
    const auto dates = m_pNet->Calls("RequestDateTable");
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(dates[0].Int(1), now.wYear);
    EXPECT_EQ(dates[0].Int(2), now.wMonth);
    // The overlay follows the caption switch from the start.
    const auto overlay = m_pNet->Calls("SetSearchTextOverlayMode");
    ASSERT_EQ(overlay.size(), 1u);
    EXPECT_EQ(overlay[0].Int(1), 1);
}

// Five pictures each break one rule, and a correct one at the end proves that the refusals were
// not caused by the setup.
TEST_F(SearchDlgTest, PicturesOutsideTheRulesAreRefused)
{
    Ready();
    m_pDlg->OnHourClicked(0, 10); // positions: the next picture is drawn
    CVideoScreen* screen = m_pDlg->Screen();
    const int before = screen->DrawCount(0);
    Picture(32, 352, 240, 10, 0, 1);           // no such camera
    Picture(-1, 352, 240, 10, 0, 1);
    Picture(0, 800, 240, 10, 0, 1);            // wider than 720
    Picture(0, 352, 600, 10, 0, 1);            // higher than 576
    // 352 x 240 x 3 is 253440 bytes, so a length of 1000 cannot be this picture.
    Picture(0, 352, 240, 10, 0, 1, 0, 1000);   // length not width x height x 3
    EXPECT_EQ(screen->DrawCount(0), before);
    // A refused picture leaves the camera's stored time untouched. A year of 0 means none has been
    // stored.
    EXPECT_EQ(m_pDlg->FrameTime(0).nYear, 0);
    Picture(0, 352, 240, 10, 0, 1);
    EXPECT_EQ(screen->DrawCount(0), before + 1);
    EXPECT_EQ(m_pDlg->FrameTime(0).nYear, 2024);
}

// The caption shows the camera index plus one and the frame height, not the picture height:
// 704x240 is a half-height field and reads 704x480, while 352x240 stays as it is.
TEST_F(SearchDlgTest, CaptionsUseTheFrameHeight)
{
    Ready();
    m_pDlg->OnHourClicked(0, 10);
    Picture(0, 704, 240, 10, 0, 1);
    EXPECT_EQ(m_pDlg->Screen()->LastCaption(0), "01:2024-05-17 10:00:01:000 704x480");
    Picture(0, 352, 240, 10, 0, 2);
    EXPECT_EQ(m_pDlg->Screen()->LastCaption(0), "01:2024-05-17 10:00:02:000 352x240");
    // A top-down full frame keeps its height.
    Picture(0, 704, -576, 10, 0, 3);
    EXPECT_EQ(m_pDlg->Screen()->LastCaption(0), "01:2024-05-17 10:00:03:000 704x576");
    // The board type is changed in mid-session and the next picture already follows it: with type
    // 2 the height of 240 is no longer doubled.
    m_pNet->SetResult("GetBoardType", 2);
    Picture(0, 704, 240, 10, 0, 4);
    EXPECT_EQ(m_pDlg->Screen()->LastCaption(0), "01:2024-05-17 10:00:04:000 704x240");
    EXPECT_EQ(m_pDlg->DateTitle(), "2024-05-17");
    EXPECT_EQ(m_pDlg->TimeTitle(), "10:00:04");
}

// Collects the regions of the window's paint events and compares them with the title rectangles
// from the skin, so a full repaint for each new second would fail.
TEST_F(SearchDlgTest, ANewTimePaintsItsTitleAgainNotTheWindow)
{
    Ready();
    m_pDlg->OnHourClicked(0, 10);
    m_pDlg->show();
    // A window that is not exposed gets no paint events, so this wait has to come first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pDlg.get()));
    Picture(0, 352, 240, 10, 0, 1);
    struct CPaints : QObject {
        QRegion painted;
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) {
                // Regions add up over several paint events, as the date and the time may be
                // painted separately.
                painted += static_cast<QPaintEvent*>(e)->region();
                ++count;
            }
            // False lets the event go on to the window, which still has to paint.
            return false;
        }
    } paints;
    // Whatever the opening asked for is painted before the count starts.
    QTest::qWait(0);
    m_pDlg->installEventFilter(&paints);
    win::RECT date{}, time{};
    // The rectangles are read from the loaded skin, so the expected regions move with it.
    ASSERT_EQ(m_pDlg->Skin().ReadSectionTextRect("ID_REMOTE_TITLE_DATE", date), 1);
    ASSERT_EQ(m_pDlg->Skin().ReadSectionTextRect("ID_REMOTE_TITLE_TIME", time), 1);
    const QRect dateRect = gdi::ToQRect(date);
    const QRect timeRect = gdi::ToQRect(time);

    struct tagCASE {
        int hour, second;
        QRegion expected;
        const char *dateTitle, *timeTitle;
    } cases[] = {
        {10, 2, QRegion(timeRect), "2024-05-17", "10:00:02"},              // a new second: the time only
        {11, 3, QRegion(dateRect) + timeRect, "2024-05-17", "11:00:03"}, // a new hour: both
    };
    for (const tagCASE& c : cases) {
        // Starts each case with nothing painted, or the date area of one case would count in the
        // next.
        paints.painted = QRegion();
        paints.count = 0;
        Picture(0, 352, 240, c.hour, 0, c.second);
        // The paint comes later through the event loop, so it is waited for. The short wait after
        // it lets a further paint arrive before the regions are compared.
        QTRY_VERIFY(paints.count > 0);
        QTest::qWait(0);
        EXPECT_EQ(m_pDlg->DateTitle(), c.dateTitle);
        EXPECT_EQ(m_pDlg->TimeTitle(), c.timeTitle);
        // What is left after taking away the expected area was painted needlessly. An empty rest
        // alone would also fit no time title at all, which the intersects() check below rules out.
        EXPECT_TRUE((paints.painted - c.expected).isEmpty())
            << "painted " << paints.painted.boundingRect().x() << "," << paints.painted.boundingRect().y() << " "
            << paints.painted.boundingRect().width() << "x" << paints.painted.boundingRect().height();
        EXPECT_TRUE(paints.painted.intersects(timeRect));
    }
    m_pDlg->removeEventFilter(&paints);
}

// The titles show the picture's own date and time, whichever part of them
// changed: a new hour with the same minute and second, or a new day at the
// same time, too.
TEST_F(SearchDlgTest, TitlesFollowThePictureWhateverPartOfItsTimeChanged)
{
    Ready();
    m_pDlg->OnHourClicked(0, 10);
    struct tagCASE {
        int day, hour, minute, second;
        const char *date, *time;
    } cases[] = {
        {17, 10, 0, 2, "2024-05-17", "10:00:02"},
        {17, 10, 0, 3, "2024-05-17", "10:00:03"}, // a new second
        {17, 10, 1, 3, "2024-05-17", "10:01:03"}, // a new minute
        {17, 11, 1, 3, "2024-05-17", "11:01:03"}, // a new hour, the same minute and second
        {18, 11, 1, 3, "2024-05-18", "11:01:03"}, // a new day at the same time
    };
    // One buffer serves every case, since only the time block changes between them.
    std::vector<win::BYTE> picture(352 * 240 * 3, 0x40);
    for (const tagCASE& c : cases) {
        auto info = Time(2024, 5, c.day, c.hour, c.minute, c.second);
        // Fired directly because Picture() fixes the day at the 17th and the last case needs the
        // 18th.
        m_pNet->FireSearch(0, STATEDEFINE_DATA_IMAGE, 0, info.data(), 14, 352, 240, picture.data(),
                           static_cast<int>(picture.size()), nullptr, nullptr, nullptr, 0, 'D', 0);
        Flush();
        EXPECT_EQ(m_pDlg->DateTitle(), c.date) << c.time;
        EXPECT_EQ(m_pDlg->TimeTitle(), c.time);
    }
}

// A picture of length 0 means the recorder has none for this camera. Its size is valid, so it
// passes as a missing picture and not as a malformed one.
TEST_F(SearchDlgTest, MissingPictureShowsTheLogoAndClearsThePlayFlag)
{
    Ready();
    m_pDlg->OnHourClicked(0, 10);
    m_pDlg->OnMinuteClicked(0, 0);
    ASSERT_EQ(m_pDlg->PlayFlag(0), 1);
    Picture(0, 352, 240, 10, 0, 1, 0, 0);
    EXPECT_EQ(m_pDlg->PlayFlag(0), 0);
    // The logo does not count as a drawn picture.
    EXPECT_EQ(m_pDlg->Screen()->DrawCount(0), 0);
}

// StopPlayback begins the skipping: the pictures of seconds 1 and 2 pass undrawn and that of
// second 3 is the first on screen.
TEST_F(SearchDlgTest, TheFirstTwoPicturesAfterAStopAreNotDrawn)
{
    Ready();
    m_pDlg->OnHourClicked(0, 10);
    m_pDlg->StopPlayback(1);
    Picture(0, 352, 240, 10, 0, 1);
    Picture(0, 352, 240, 10, 0, 2);
    EXPECT_EQ(m_pDlg->Screen()->DrawCount(0), 0);
    EXPECT_EQ(m_pDlg->TimeTitle(), "10:00:02"); // the titles still follow
    Picture(0, 352, 240, 10, 0, 3);
    EXPECT_EQ(m_pDlg->Screen()->DrawCount(0), 1);
}

// Two conditions guard the stop. The picture's hour must differ from the chosen one, with the last
// minutes of the hour before let through, and enough pictures must have come.
TEST_F(SearchDlgTest, HourRules)
{
    Ready();
    m_pDlg->OnHourClicked(0, 11);
    // Drops the calls made by the hour click, so that every search request counted below was
    // caused by a picture.
    m_pNet->ClearCalls();
    // 10:55 while at 11: no stop, whatever the counter.
    for (int i = 0; i < 60; ++i)
        Picture(0, 352, 240, 10, 55, i % 60);
    EXPECT_EQ(m_pNet->Count("RequestSearch"), 0);
    // Once more than 58 pictures came, another hour stops playback.
    Picture(0, 352, 240, 9, 10, 0);
    Flush();
    const auto requests = m_pNet->Calls("RequestSearch");
    // These 60 pictures already pass the limit of 58, so the single one from 09:10 is enough to
    // send the stop.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Int(12), 0); // mode 0
}

// Groups step by four cameras, so group 5 starts at camera 20. Sixteen tiles would reach camera
// 35, but the table ends at 31: twelve tiles play and the last four stay empty.
TEST_F(SearchDlgTest, SixteenTilesOfGroupFive)
{
    Ready();
    for (int i = 0; i < 5; ++i)
        m_pDlg->CameraGroupDown();
    ASSERT_EQ(m_pDlg->CameraGroup(), 5);
    ASSERT_EQ(m_pDlg->ShowSixteenTiles(), 1);
    m_pDlg->OnHourClicked(0, 10);
    for (int c = 0; c < 32; ++c)
        EXPECT_EQ(m_pDlg->PlayFlag(c), c >= 20 && c < 32 ? 1 : 0) << c; // no entry past 31
    // Cameras 18 and 19 lie before the group. Their pictures must not land in a tile, so tile 0
    // still shows camera 20.
    for (int c = 18; c < 32; ++c)
        Picture(c, 352, 240, 10, 0, 1);
    CVideoScreen* screen = m_pDlg->Screen();
    for (int t = 0; t < 12; ++t) {
        EXPECT_EQ(screen->DrawCount(t), 1) << t;
        EXPECT_EQ(screen->LastCamera(t), 20 + t);
    }
    for (int t = 12; t < 16; ++t)
        EXPECT_EQ(screen->DrawCount(t), 0) << t;
}

// Eight groups of four cover the 32 cameras and the buttons wrap round: up from 0 gives 7, down
// from 7 gives 0. The first label of group 7 is 7 x 4 + 1 = 29.
TEST_F(SearchDlgTest, GroupSevenInSixteenTilesAndLabels)
{
    Ready();
    m_pDlg->CameraGroupUp();
    EXPECT_EQ(m_pDlg->CameraGroup(), 7);
    EXPECT_EQ(m_pDlg->GroupLabel(0), "29");
    EXPECT_EQ(m_pDlg->GroupLabel(3), "32");
    ASSERT_EQ(m_pDlg->ShowSixteenTiles(), 1);
    // Four cameras are left from 28 on, although the layout has sixteen tiles.
    for (int c = 0; c < 32; ++c)
        EXPECT_EQ(m_pDlg->PlayFlag(c), c >= 28 ? 1 : 0) << c;
    m_pDlg->CameraGroupDown();
    EXPECT_EQ(m_pDlg->CameraGroup(), 0);
    EXPECT_EQ(m_pDlg->GroupLabel(0), "1");
}

// Group 2 starts at 2 x 4 = 8, and four tiles take cameras 8 to 11.
TEST_F(SearchDlgTest, FourTilesOfGroupTwo)
{
    Ready();
    m_pDlg->CameraGroupDown();
    m_pDlg->CameraGroupDown();
    ASSERT_EQ(m_pDlg->ShowFourTiles(0), 1);
    for (int c = 0; c < 32; ++c)
        EXPECT_EQ(m_pDlg->PlayFlag(c), c >= 8 && c < 12 ? 1 : 0) << c;
}

// The last argument is the frame kind. The picture of kind 2 is otherwise valid, and the same
// camera draws the next one of kind 1.
TEST_F(SearchDlgTest, FrameKindTwoIsNotDrawn)
{
    Ready();
    m_pDlg->OnHourClicked(0, 10);
    Picture(0, 352, 240, 10, 0, 1, 2);
    EXPECT_EQ(m_pDlg->Screen()->DrawCount(0), 0);
    Picture(0, 352, 240, 10, 0, 2, 1);
    EXPECT_EQ(m_pDlg->Screen()->DrawCount(0), 1);
}

// Speed 5 is normal. Below it a delay applies, 600 at speed 0 and 200 at 4. Above it the fast
// factor is the distance from 5, so 8 gives 3 and 10 gives 5.
TEST_F(SearchDlgTest, SpeedValues)
{
    struct Case {
        int speed, slow, fast, normal;
    } cases[] = {{0, 600, 0, 0}, {4, 200, 0, 0}, {5, 0, 0, 1}, {8, 0, 3, 0}, {10, 0, 5, 0}};
    for (const Case& c : cases) {
        // SpeedChange takes a step, not a target, so the difference from the present speed is
        // passed.
        m_pDlg->SpeedChange(c.speed - m_pDlg->Speed());
        ASSERT_EQ(m_pDlg->Speed(), c.speed);
        m_pDlg->UpdateSpeedValues();
        EXPECT_EQ(m_pDlg->SlowDelay(), c.slow) << c.speed;
        EXPECT_EQ(m_pDlg->FastFactor(), c.fast) << c.speed;
        EXPECT_EQ(m_pDlg->NormalFlag(), c.normal) << c.speed;
    }
    // 10 is the upper end, and a further step leaves it there.
    m_pDlg->SpeedChange(1); // at 10: nothing
    EXPECT_EQ(m_pDlg->Speed(), 10);
}

// In the recorded request, argument 7 holds the picture flags, 10 the fast factor, 11 the normal
// flag, 12 the mode and 13 whether a new position is meant.
TEST_F(SearchDlgTest, FastForwardAndASpeedChangeRestartIt)
{
    Ready();
    m_pDlg->OnHourClicked(0, 10);
    m_pDlg->SpeedChange(3); // 8
    m_pNet->ClearCalls();
    m_pDlg->PlayCommand(CSearchDlg::PLAY_FAST_FORWARD);
    auto requests = m_pNet->Calls("RequestSearch");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Int(10), 3); // fast factor
    EXPECT_EQ(requests[0].Int(12), 3); // mode
    EXPECT_EQ(requests[0].args[7], Flags({0}));
    m_pNet->ClearCalls();
    // A running mode cannot change speed in place. The step from 8 to 9 sends a stop in mode 0 and
    // then a new start with factor 9 - 5 = 4.
    m_pDlg->SpeedChange(1);
    requests = m_pNet->Calls("RequestSearch");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Int(12), 0);
    EXPECT_EQ(requests[1].Int(12), 3);
    EXPECT_EQ(requests[1].Int(10), 4);
    EXPECT_EQ(requests[1].Int(13), 1); // new position
    // "ID_PLAY" while a mode runs stops it; a second click plays.
    m_pNet->ClearCalls();
    // The first command finds fast forward running and stops it, which is why the play request is
    // the second of the two.
    m_pDlg->PlayCommand(CSearchDlg::PLAY_FORWARD);
    EXPECT_EQ(m_pDlg->PlayMode(), 0);
    m_pDlg->PlayCommand(CSearchDlg::PLAY_FORWARD);
    EXPECT_EQ(m_pDlg->PlayMode(), 3);
    requests = m_pNet->Calls("RequestSearch");
    ASSERT_EQ(requests.size(), 2u);
    // Plain play goes at normal speed, although the speed setting still stands at 9.
    EXPECT_EQ(requests[1].Int(11), 1); // normal
}

// A refused search lowers the capability to 1, and the dialog then asks for single pictures in the
// same direction without telling the user.
TEST_F(SearchDlgTest, RefusalsFallBackToStepping)
{
    Ready();
    m_pDlg->OnHourClicked(0, 10);
    m_pNet->SetResult("RequestSearch", 0);
    m_pDlg->PlayCommand(CSearchDlg::PLAY_FORWARD);
    EXPECT_EQ(m_pDlg->Capability(), 1);
    EXPECT_EQ(m_pDlg->StepDirection(), 3);
    EXPECT_EQ(m_pNet->Count("RequestSearchImage"), 1);
    EXPECT_TRUE(m_messages.empty());
    // Stepping: every picture asks for the next one and pauses.
    m_pDlg->StopPlayback(1);
    // Moves the speed from 5 to 7, so that fast forward has a pause of its own while stepping.
    m_pDlg->SpeedChange(2); // 7
    m_pNet->SetResult("RequestSearchImage", 1);
    m_pDlg->PlayCommand(CSearchDlg::PLAY_FAST_FORWARD);
    ASSERT_EQ(m_pDlg->FastFlag(), 1);
    // Clears the pauses and calls made so far, so the picture below accounts for exactly one
    // request and one sleep.
    m_sleeps.clear();
    m_pNet->ClearCalls();
    Picture(0, 352, 240, 10, 0, 1);
    EXPECT_EQ(m_pNet->Count("RequestSearchImage"), 1);
    EXPECT_EQ(m_sleeps, std::vector<int>{30});
    // The multi-tile layouts are refused from now on.
    EXPECT_EQ(m_pDlg->ShowFourTiles(0), 0);
    EXPECT_EQ(m_messages, std::vector<std::string>{SEARCH_NOT_SUPPORTED});
}

// With both kinds of request refused, nothing is left to fall back to. The three backward commands
// say so in a message box, the three forward ones stay silent.
TEST_F(SearchDlgTest, StepRefusedTooShowsTheMessageForMarkedCommandsOnly)
{
    Ready();
    m_pNet->SetResult("RequestSearch", 0);
    m_pNet->SetResult("RequestSearchImage", 0);
    struct Case {
        CSearchDlg::EPlayCommand command;
        bool message;
    } cases[] = {{CSearchDlg::PLAY_FAST_FORWARD, false}, {CSearchDlg::PLAY_FORWARD, false},
                 {CSearchDlg::PLAY_NEXT, false},         {CSearchDlg::PLAY_FAST_BACK, true},
                 {CSearchDlg::PLAY_BACK, true},          {CSearchDlg::PLAY_PREVIOUS, true}};
    for (const Case& c : cases) {
        // Each command starts from a stopped view and an empty message list, so one case cannot
        // answer for the next.
        m_pDlg->StopPlayback(1);
        m_messages.clear();
        m_pDlg->PlayCommand(c.command);
        EXPECT_EQ(m_messages.size(), c.message ? 1u : 0u) << c.command;
    }
    EXPECT_EQ(m_pDlg->Capability(), 0);
}

// The limit is the 4000 ms timeout of the skin. The second picture comes at 3999 ms and starts the
// span anew, so playback survives to 7998 ms and stops one millisecond later.
TEST_F(SearchDlgTest, NoPictureForTimeoutStopsPlayback)
{
    Ready();
    m_pDlg->OnHourClicked(0, 10);
    m_pDlg->PlayCommand(CSearchDlg::PLAY_FORWARD);
    Picture(0, 352, 240, 10, 0, 1);
    m_timers.Advance(3999);
    EXPECT_EQ(m_pDlg->PlayMode(), 3);
    Picture(0, 352, 240, 10, 0, 2); // re-arms
    m_timers.Advance(3999);
    EXPECT_EQ(m_pDlg->PlayMode(), 3);
    m_timers.Advance(1);
    EXPECT_EQ(m_pDlg->PlayMode(), 0);
    // The timer ends with the playback, or it would fire again on a stopped view.
    EXPECT_FALSE(m_timers.IsSet(SEARCH_TIMER_PICTURE));
}

// Follows the tables down from days to hours to minutes and ends with the seek that the first
// recorded minute causes.
TEST_F(SearchDlgTest, TablesFillTheRowsAndTheFirstMinutePlays)
{
    Ready();
    std::vector<win::BYTE> days(31, 0);
    // The day table counts from zero, so index 16 is the 17th.
    days[16] = 1;
    m_pNet->FireSearch(0, STATEDEFINE_DATA_DATETABLE, -1, days.data(), 31);
    Flush();
    EXPECT_EQ(m_pDlg->DayMark(16), 1);
    EXPECT_EQ(m_pDlg->DayMark(15), 0);
    // The size is 4 + 24 x 32 = 772: four leading bytes, then one byte for each camera in each
    // hour. Camera 0 at 10:00 is at 4 + 10 x 32 + 0 = 324.
    std::vector<win::BYTE> hours(772, 0);
    hours[4 + 10 * 32 + 0] = 18;   // camera 1, 10:00, yellow
    // As a signed byte 0x90 is -112, and a negative entry leaves the cell unmarked.
    hours[4 + 11 * 32 + 1] = 0x90; // negative: nothing
    hours[4 + 12 * 32 + 2] = 23;
    m_pNet->FireSearch(0, STATEDEFINE_DATA_TIMETABLE, -1, hours.data(), 772);
    Flush();
    EXPECT_TRUE(m_pDlg->HourRow(0)->IsMarked(10));
    EXPECT_EQ(m_pDlg->HourRow(0)->CellColour(10), 0x00FFFFu);
    EXPECT_FALSE(m_pDlg->HourRow(1)->IsMarked(11));
    EXPECT_EQ(m_pDlg->HourRow(2)->CellColour(12), 0x0080FFu);
    // A short table: the rest counts as empty.
    m_pNet->FireSearch(0, STATEDEFINE_DATA_TIMETABLE, -1, hours.data(), 10);
    Flush();
    EXPECT_FALSE(m_pDlg->HourRow(0)->IsMarked(10));

    m_pDlg->OnHourClicked(0, 10);
    ASSERT_EQ(m_pNet->Count("RequestMinuteTable"), 1);
    m_pNet->ClearCalls();
    std::vector<win::BYTE> minutes(60, 0);
    // Two minutes are recorded and the earlier one wins, whatever their values are.
    minutes[17] = 1;
    minutes[30] = 2;
    m_pNet->FireSearch(0, STATEDEFINE_DATA_MINUTETABLE, 0, minutes.data(), 60);
    Flush();
    EXPECT_EQ(m_pDlg->MinuteRow()->Selection(), 17);
    const auto seeks = m_pNet->Calls("RequestMoveSecond");
    ASSERT_EQ(seeks.size(), 1u);
    // The values after the leading 0 are year, month, day, hour, minute, second and camera.
    EXPECT_EQ(seeks[0].args, (std::vector<std::string>{"0", "2024", "5", "17", "10", "17", "0", "0"}));
    // A table without a recorded minute leaves the position alone.
    m_pNet->ClearCalls();
    std::vector<win::BYTE> none(60, 0);
    m_pNet->FireSearch(0, STATEDEFINE_DATA_MINUTETABLE, 0, none.data(), 60);
    Flush();
    EXPECT_EQ(m_pNet->Count("RequestMoveSecond"), 0);
    // The minute chosen from the earlier table stays.
    EXPECT_EQ(m_pDlg->Minute(), 17);
}

// The seek to the second is refused, so the capability drops to 0 and the coarser request carries
// the clicked minute, 5, as argument 5.
TEST_F(SearchDlgTest, ARefusedSeekFallsBackToTheMinute)
{
    Ready();
    m_pDlg->OnHourClicked(0, 10);
    m_pNet->SetResult("RequestMoveSecond", 0);
    m_pDlg->OnMinuteClicked(0, 5);
    EXPECT_EQ(m_pDlg->Capability(), 0);
    const auto minute = m_pNet->Calls("RequestMoveMinute");
    ASSERT_EQ(minute.size(), 1u);
    EXPECT_EQ(minute[0].Int(5), 5);
}

// Three steps up end at 100 and three steps down go 75, 50, 50, so the zoom holds at both ends.
TEST_F(SearchDlgTest, ZoomAndTileSelection)
{
    Ready();
    m_pDlg->ZoomStep(25);
    m_pDlg->ZoomStep(25);
    m_pDlg->ZoomStep(25);
    EXPECT_EQ(m_pDlg->ZoomPercent(), 100);
    m_pDlg->ZoomStep(-25);
    m_pDlg->ZoomStep(-25);
    m_pDlg->ZoomStep(-25);
    EXPECT_EQ(m_pDlg->ZoomPercent(), 50);
    ASSERT_EQ(m_pDlg->ShowFourTiles(0), 1);
    m_pDlg->ZoomStep(25);
    EXPECT_EQ(m_pDlg->ZoomPercent(), 50); // only in the single view
    m_pDlg->SetPosition(2024, 5, 17, 10, 12, 34);
    m_pNet->ClearCalls();
    m_pDlg->OnTileSelected(2, 2);
    // Choosing a tile moves the selection and sets 10:12:34 back to 10:00:00, but sends nothing to
    // the recorder.
    EXPECT_EQ(m_pDlg->SelectedCamera(), 2);
    EXPECT_EQ(m_pDlg->Minute(), 0);
    EXPECT_EQ(m_pDlg->Second(), 0);
    EXPECT_TRUE(m_pNet->Calls().empty());
}

// The table maps a place to a camera. After the swap place 0 holds camera 6, and the label shows
// the camera plus one, so 7.
TEST_F(SearchDlgTest, LayoutDialogSwapsCameras)
{
    Ready();
    m_pDlg->Hooks().layout = [](int tiles, std::array<int, 32>& table) {
        EXPECT_EQ(tiles, 4);
        std::swap(table[0], table[6]);
        return true;
    };
    m_pDlg->OnSplitDoubleClick(4);
    EXPECT_EQ(m_pDlg->TableEntry(0), 6);
    EXPECT_EQ(m_pDlg->TableEntry(6), 0);
    EXPECT_EQ(m_pDlg->GroupLabel(0), "7");
}

// Sound modes are 0 for off, 1 for on and 2 for the other half of the blinking. Blocks are fired
// without a flush, because the player is made inside the callback itself.
TEST_F(SearchDlgTest, SoundPlaysOnlyWhenSwitchedOn)
{
    Ready();
    m_pDlg->OnHourClicked(0, 10);
    m_pDlg->PlayCommand(CSearchDlg::PLAY_FORWARD);
    std::vector<win::BYTE> block(2000, 0x11);
    auto info = Time(2024, 5, 17, 10, 0, 0);
    // Playback runs but sound is off, so the block is dropped and no player is made.
    m_pNet->FireSearch(0, STATEDEFINE_DATA_SOUND, 0, info.data(), 14, 0, 0, block.data(), 2000);
    EXPECT_FALSE(m_pDlg->HasAudioPlayer());
    m_pNet->ClearCalls();
    m_pDlg->ToggleSound();
    EXPECT_EQ(m_pDlg->SoundMode(), 1);
    const auto requests = m_pNet->Calls("RequestSearch");
    ASSERT_EQ(requests.size(), 1u);
    // Switching sound on during playback sends the request again. Argument 8 holds the sound
    // flags, set for camera 0.
    EXPECT_EQ(requests[0].args[8], Flags({0}));
    // No blinking before a block came.
    m_timers.Advance(1000);
    // A second passes without a change of mode, as blinking shows that sound really arrives.
    EXPECT_EQ(m_pDlg->SoundMode(), 1);
    m_pNet->FireSearch(0, STATEDEFINE_DATA_SOUND, 0, info.data(), 14, 0, 0, block.data(), 2000);
    EXPECT_TRUE(m_pDlg->HasAudioPlayer());
    m_timers.Advance(1000);
    EXPECT_EQ(m_pDlg->SoundMode(), 2);
    m_timers.Advance(1000);
    EXPECT_EQ(m_pDlg->SoundMode(), 1);
    // Stopping deletes the player; the next block makes a new one.
    m_pDlg->StopPlayback(1);
    EXPECT_FALSE(m_pDlg->HasAudioPlayer());
    m_pNet->FireSearch(0, STATEDEFINE_DATA_SOUND, 0, info.data(), 14, 0, 0, block.data(), 2000);
    // The mode is still on after the stop, which is why another block is enough to bring the
    // player back.
    EXPECT_TRUE(m_pDlg->HasAudioPlayer());
    m_pDlg->ToggleSound();
    EXPECT_EQ(m_pDlg->SoundMode(), 0);
    EXPECT_FALSE(m_pDlg->HasAudioPlayer());
}

// The refused play command lowers the capability first. Its own effects are cleared, so the one
// message left comes from the sound button.
TEST_F(SearchDlgTest, SoundButtonAfterARefusalOnlyShowsTheMessage)
{
    Ready();
    m_pNet->SetResult("RequestSearch", 0);
    m_pDlg->PlayCommand(CSearchDlg::PLAY_FORWARD);
    m_messages.clear();
    m_pDlg->ToggleSound();
    EXPECT_EQ(m_messages, std::vector<std::string>{SEARCH_NOT_SUPPORTED});
    EXPECT_EQ(m_pDlg->SoundMode(), 0);
}

// Without a chosen hour there is no time to hand over, and nothing is launched.
TEST_F(SearchDlgTest, SmartSearchStartsWithTheSelectedCameraAndTime)
{
    Ready();
    m_pDlg->LaunchSmartSearch();
    EXPECT_EQ(m_messages, std::vector<std::string>{SEARCH_SELECT_FIRST});
    EXPECT_TRUE(m_launches.empty());
    m_pDlg->OnHourClicked(0, 10);
    // This picture moves the time to 10:11:12, and the /t value ends in 101112: the start time
    // follows the picture, not the clicked hour.
    Picture(0, 352, 240, 10, 11, 12);
    m_pDlg->LaunchSmartSearch();
    ASSERT_EQ(m_launches.size(), 1u);
    EXPECT_EQ(m_launches[0].file, std::string(OSTREL_BIN_DIR) + "/Yarlow.exe");
    EXPECT_EQ(m_launches[0].folder, OSTREL_BIN_DIR);
    EXPECT_EQ(m_launches[0].params, "/r10.1.2.3 /h" + std::to_string(m_pDlg->Handle())
                                        + " /p3000 /aop /bsecret /c0 /t20240517101112");
}

// Disconnecting sets the state to 0, and its last pause is one of 1000 ms.
TEST_F(SearchDlgTest, ClosingDropsLateCallbacks)
{
    Ready();
    m_pDlg->DisconnectSite();
    EXPECT_EQ(m_pDlg->SessionState(), 0);
    // The library delivers nothing after Uninitialize.
    EXPECT_FALSE(m_pNet->FireSearch(0, STATEDEFINE_NET_CONNECTED, -1));
    EXPECT_EQ(m_sleeps.back(), 1000);
}

// Windows keeps the low four bits of a system command for itself, so 31 counts as 16, while 32
// stays 32 and 15 becomes 0. Two of the four ids open the box.
TEST_F(SearchDlgTest, SystemMenuIdsOpenTheAboutBox)
{
    int abouts = 0;
    m_pDlg->Hooks().about = [&] { ++abouts; };
    m_pDlg->OnSysCommand(SEARCH_IDM_ABOUTBOX);
    m_pDlg->OnSysCommand(31);
    m_pDlg->OnSysCommand(32);
    m_pDlg->OnSysCommand(15);
    EXPECT_EQ(abouts, 2);
}

// Neither the key nor the close request may take the session down, so the library must not have
// been shut down either.
TEST_F(SearchDlgTest, EscapeAndCloseDoNotEndTheWindow)
{
    m_pDlg->show();
    QTest::keyClick(m_pDlg.get(), Qt::Key_Escape);
    m_pDlg->close();
    EXPECT_FALSE(m_pDlg->HasEnded());
    EXPECT_EQ(m_pNet->Count("Uninitialize"), 0);
}

// The show timer runs for 2000 ms from SetUp and fires once, after which it is no longer set.
TEST_F(SearchDlgTest, ShownOnlyOncePlaced)
{
    EXPECT_FALSE(m_pDlg->isVisible()); // the skin load hides it
    m_timers.Advance(1999);
    EXPECT_FALSE(m_pDlg->isVisible());
    m_timers.Advance(1);
    EXPECT_TRUE(m_pDlg->isVisible());
    EXPECT_EQ(m_pDlg->size(), QSize(1024, 768));
    EXPECT_FALSE(m_timers.IsSet(SEARCH_TIMER_SHOW));
}

// Clicks go to the middle of each item's rectangle in the skin. In four tiles the press alone
// already leaves the item up, since no release is sent there.
TEST_F(SearchDlgTest, StillAndPrintComeBackUpInManyTiles)
{
    Ready();
    ASSERT_EQ(m_pDlg->ShowFourTiles(0), 1);
    for (const char* item : {"ID_SAVEAS", "ID_PRINT"}) {
        const win::RECT r = m_pDlg->Skin().GetItemRect(item);
        m_pDlg->OnLButtonDown((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        EXPECT_EQ(m_pDlg->Skin().GetItemState(item), 0) << item;
    }
    // In the single view the item stays down until the button comes up.
    ASSERT_EQ(m_pDlg->ShowSingleTile(), 1);
    const win::RECT r = m_pDlg->Skin().GetItemRect("ID_SAVEAS");
    m_pDlg->OnLButtonDown((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The state is read between press and release, where the single view still holds the item
    // down.
    EXPECT_EQ(m_pDlg->Skin().GetItemState("ID_SAVEAS"), 1);
    m_pDlg->OnLButtonUp((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_EQ(m_pDlg->Skin().GetItemState("ID_SAVEAS"), 0);
}

// Shows the two kinds of button: play is a toggle that acts on the press, the speed button acts on
// the release.
TEST_F(SearchDlgTest, PlaybackButtonsByClicks)
{
    Ready();
    m_pDlg->OnHourClicked(0, 10);
    const win::RECT play = m_pDlg->Skin().GetItemRect("ID_PLAY");
    const int x = (play.left + play.right) / 2, y = (play.top + play.bottom) / 2;
    m_pDlg->OnLButtonDown(x, y);
    m_pDlg->OnLButtonUp(x, y);
    EXPECT_EQ(m_pDlg->PlayMode(), 3);
    EXPECT_EQ(m_pDlg->Skin().GetItemState("ID_PLAY"), 1); // a toggle stays down
    m_pDlg->OnLButtonDown(x, y);
    // Checked before any release, which proves that the second press itself stops playback.
    EXPECT_EQ(m_pDlg->PlayMode(), 0);
    EXPECT_EQ(m_pDlg->Skin().GetItemState("ID_PLAY"), 0);
    // Speed buttons act on the button coming up.
    const win::RECT plus = m_pDlg->Skin().GetItemRect("ID_SPEED_PLUS");
    m_pDlg->OnLButtonDown((plus.left + plus.right) / 2, (plus.top + plus.bottom) / 2);
    // The press alone leaves the speed at 5. The release below raises it to 6.
    EXPECT_EQ(m_pDlg->Speed(), 5);
    m_pDlg->OnLButtonUp((plus.left + plus.right) / 2, (plus.top + plus.bottom) / 2);
    EXPECT_EQ(m_pDlg->Speed(), 6);
}

// The table the layout dialog hands back decides what the tiles play and
// show, after OK and after a later click on "4".
TEST_F(SearchDlgTest, TheLayoutDialogsTableDecidesWhatTheTilesPlayAndShow)
{
    Ready();
    m_pDlg->OnHourClicked(0, 10);
    // The odd second, 5, makes it visible whether the seeks below use the view's exact position.
    m_pDlg->SetPosition(2024, 5, 17, 10, 17, 5);
    m_pDlg->Hooks().layout = [](int tiles, std::array<int, 32>& table) {
        EXPECT_EQ(tiles, 4);
        std::swap(table[0], table[6]); // "CAM 7" for the first tile
        return true;
    };
    m_pNet->ClearCalls();
    m_pDlg->OnSplitDoubleClick(4);
    EXPECT_EQ(m_pDlg->TableEntry(0), 6);
    EXPECT_EQ(m_pDlg->PlayFlag(6), 1);
    EXPECT_EQ(m_pDlg->PlayFlag(0), 0);
    // Stopped: each camera of the tiles is sought where the view is.
    std::vector<int> sought;
    // Argument 6 is the second and argument 7 the camera.
    for (const auto& call : m_pNet->Calls("RequestMoveSecond")) {
        EXPECT_EQ(call.Int(6), 5) << "the second of the view";
        sought.push_back(call.Int(7));
    }
    // The order is by camera number, not by tile, which would have given 6, 1, 2, 3.
    EXPECT_EQ(sought, (std::vector<int>{1, 2, 3, 6}));
    Picture(6, 352, 240, 10, 17, 5);
    // Camera 6 now plays in the first tile, so its picture must be drawn there.
    EXPECT_EQ(m_pDlg->Screen()->LastCamera(0), 6);
    // The view's "4" keeps the table's cameras.
    EXPECT_EQ(m_pDlg->ShowFourTiles(0), 1);
    EXPECT_EQ(m_pDlg->PlayFlag(6), 1);
    EXPECT_EQ(m_pDlg->PlayFlag(0), 0);
    // A Cancel (the table as it was) asks nothing of the recorder.
    m_pDlg->Hooks().layout = [](int, std::array<int, 32>&) { return false; };
    // Cleared first, so the seeks of the accepted dialog are not counted against the cancelled
    // one.
    m_pNet->ClearCalls();
    m_pDlg->OnSplitDoubleClick(4);
    EXPECT_EQ(m_pNet->Count("RequestMoveSecond"), 0);
    EXPECT_TRUE(m_messages.empty());
}

// A step after a stop goes on from the pictures on screen: each playing
// camera is first moved to its shown picture, to the millisecond, and the
// step then asks for no new position. With a tile that shows nothing, the
// step goes as it always did, from the position's second.
TEST_F(SearchDlgTest, AStepAfterAStopGoesOnFromThePicturesOnScreen)
{
    Ready();
    ASSERT_EQ(m_pDlg->ShowFourTiles(0), 1);
    const struct {
        const char* label;
        int pictured; // cameras 0 .. pictured-1 show a picture
        int moves;
        int newPosition;
    } cases[] = {{"every tile shows a picture", 4, 4, 0}, {"a tile shows nothing", 3, 0, 1}};
    // The two cases differ in whether the fourth camera sends a picture, and that alone decides
    // how the step finds its start.
    for (const auto& c : cases) {
        // Sets the view back to 10:00. The second case counts the fourth tile as empty, although
        // the first case gave it a picture.
        m_pDlg->OnMinuteClicked(0, 0);
        for (int camera = 0; camera < c.pictured; ++camera)
            Picture(camera, 352, 240, 10, 0, 7, 1);
        // The pictures are on screen before the stop. Sent after it, the first two would not be
        // drawn.
        m_pDlg->StopPlayback(1);
        m_pNet->ClearCalls();
        m_pDlg->PlayCommand(CSearchDlg::PLAY_NEXT);
        const auto moves = m_pNet->Calls("RequestMoveMilliSecond");
        // Every playing camera is moved or none is: with three of four pictures the count is 0,
        // not 3.
        ASSERT_EQ(static_cast<int>(moves.size()), c.moves) << c.label;
        for (int i = 0; i < c.moves; ++i) {
            EXPECT_EQ(moves[static_cast<std::size_t>(i)].Int(6), 7) << c.label; // second
            EXPECT_EQ(moves[static_cast<std::size_t>(i)].Int(8), i) << c.label; // camera
        }
        const auto requests = m_pNet->Calls("RequestSearch");
        ASSERT_EQ(requests.size(), 1u) << c.label;
        EXPECT_EQ(requests[0].Int(12), 6) << c.label;
        // 0 goes on from where the moves have put the cameras, 1 makes the recorder start from the
        // position in the request.
        EXPECT_EQ(requests[0].Int(13), c.newPosition) << c.label;
    }
}
