// Event notices in the main window of a stored profile: the status line and
// its tip, the beeps, the journal.

#include "window/LiveViewDlg.h"

#include "SkinMessageBox.h"
#include "app/SkinText.h"
#include "profile/ProfileStore.h"

#include "FakeWindowTimers.h"
#include "Paths.h"
#include "TulvarTestSupport.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Gives each test a window with a profile that keeps a journal. Messages and beeps are caught by
// hooks and time moves through m_timers, so nothing sounds and no test waits. Tests may still
// change the profile, since Start is left to them.
class EventNoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoadTulvarSkin());
        SetMessageSinkForTesting([this](const std::string& text) { m_messages.push_back(text); });
        CLiveViewDlg::SetBeepForTesting([this] { ++m_nBeeps; });
        fs::create_directories(win::NativePath("C:\\journal"));
        m_window = std::make_unique<CLiveViewDlg>();
        CProfileStore store;
        // A profile as the store would hand it over: nothing listens at its site.
        store.MakeCommandLineProfile(&m_window->Profile(), "Yard", "127.0.0.1", "admin", "s3cret", 1, 3001, 8800,
                                     3003, 3007);
        // This name ends up in the journal's file name, NET_Home.log, which JournalSize reads.
        std::strcpy(m_window->Profile().profileName, "Home");
        std::strcpy(m_window->Profile().general.LogPath, "C:\\journal");
        m_window->Profile().general.LogSize = 5;
    }
    void TearDown() override
    {
        // The window goes first: the hooks below capture this fixture, and the window draws with
        // the skin.
        m_window.reset();
        CLiveViewDlg::SetBeepForTesting(nullptr);
        SetMessageSinkForTesting(nullptr);
        Vinchar_UnloadSkin();
    }
    EventRecord Record(int kind, int index, int mask)
    {
        EventRecord r;
        std::strcpy(r.siteName, "Yard");
        std::strcpy(r.profileName, "Home");
        r.kind = kind;
        r.index = index;
        r.mask = mask;
        r.time = {2026, 12, 4, 17, 8, 30, 0, 0};
        return r;
    }
    std::uintmax_t JournalSize() const
    {
        // The error code form does not throw; a journal that does not exist yet counts as 0 bytes.
        std::error_code ec;
        const auto size = fs::file_size(win::NativePath("C:\\journal\\NET_Home.log"), ec);
        return ec ? 0 : size;
    }

    CFakeTimerHub m_timers;
    std::unique_ptr<CLiveViewDlg> m_window;
    std::vector<std::string> m_messages;
    int m_nBeeps = 0;
};

} // namespace

TEST_F(EventNoticeTest, NoticesShowTheirLinesBeepAtMostThreeTimesAndAreJournalled)
{
    m_window->Start(0, false);
    m_window->show();
    EXPECT_TRUE(m_messages.empty()) << "the journal opened";
    // Sizes are compared with this one, so whatever the journal holds after opening does not
    // matter.
    const std::uintmax_t start = JournalSize();

    m_window->OnLiveEvent(0, Record(EVENT_KIND_INPUT, 2, 0));
    // Index 2 is shown as 3, because the line counts inputs from one.
    EXPECT_EQ(m_window->Label(38)->Text(), "Yard " + GetSkinText(9) + "[3]");
    EXPECT_NE(m_window->Label(38)->toolTip().toStdString().find("(" + FormatNoticeTime(Record(0, 0, 0).time) + ")"),
              std::string::npos);
    for (int i = 0; i < 3; ++i)
        m_window->OnLiveEvent(0, Record(EVENT_KIND_CAMERA, 0, 0x4));
    // Mask 0x4 is bit 2, shown as camera 3.
    EXPECT_EQ(m_window->Label(38)->Text(), "Yard[3] " + GetSkinText(8));
    // Four events have come in, but the debt stops at three. The journal is not capped and has all
    // four records.
    EXPECT_EQ(m_window->Beeps().Owed(), 3);
    EXPECT_EQ(JournalSize() - start, 4 * EVENT_RECORD_SIZE);

    // Five seconds would be enough for five beeps; the three owed sound and then it stops.
    m_timers.Advance(5000);
    EXPECT_EQ(m_nBeeps, 3) << "one a second, three at most";

    // A camera event without a mask bit: journalled, nothing shown, no beep.
    m_window->OnLiveEvent(0, Record(EVENT_KIND_CAMERA, 0, 0));
    EXPECT_EQ(m_window->Label(38)->Text(), "Yard[3] " + GetSkinText(8));
    EXPECT_EQ(m_window->Beeps().Owed(), 0);
    EXPECT_EQ(JournalSize() - start, 5 * EVENT_RECORD_SIZE);
}

TEST_F(EventNoticeTest, MutedEventsStillCountDownWithoutSound)
{
    // Muting silences the beep but not the counting: two events owe two, and three seconds are
    // enough to work them off.
    m_window->Profile().general.EventMute = 1;
    m_window->Start(0, false);
    m_window->show();
    m_window->HideToTray();
    m_window->OnLiveEvent(0, Record(EVENT_KIND_INPUT, 0, 0));
    m_window->OnLiveEvent(0, Record(EVENT_KIND_INPUT, 1, 0));
    EXPECT_EQ(m_window->Beeps().Owed(), 2);
    m_timers.Advance(3000);
    EXPECT_EQ(m_window->Beeps().Owed(), 0);
    EXPECT_EQ(m_nBeeps, 0);
}

TEST_F(EventNoticeTest, AJournalThatCannotOpenSaysSoAndTheWindowRuns)
{
    // SetUp creates only C:\journal, so this folder does not exist and the file cannot be opened.
    std::strcpy(m_window->Profile().general.LogPath, "C:\\missing\\deeper");
    m_window->Start(0, false);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], GetSkinText(63));
    // With no journal to write to, the notice must still reach the status line.
    m_window->OnLiveEvent(0, Record(EVENT_KIND_INPUT, 0, 0));
    EXPECT_FALSE(m_window->Label(38)->Text().empty());
}
