// Tulvar's main window against a real recorder-sim, with real clicks on the
// generated skin.

#include "window/LiveViewDlg.h"

#include "SkinMessageBox.h"
#include "app/SkinText.h"
#include "profile/ProfileStore.h"

#include "FakeWindowTimers.h"
#include "SimHarness.h"
#include "StampFont.h"
#include "Vinchar.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <cstring>

#include <gtest/gtest.h>

namespace {

using felvorntest::CSimProcess;

constexpr int kWaitMs = 20000;

template <typename F>
bool Until(F condition, CSimProcess* sim = nullptr, int ms = kWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (sim)
            sim->WaitForLine("\x01", 5);
    }
    return true;
}

void SaveScreenshot(const QImage& image, const char* name)
{
    const QString dir = QStringLiteral(OSTREL_BIN_DIR "/../screenshots");
    QDir().mkpath(dir);
    image.save(dir + QStringLiteral("/tulvar-%1.png").arg(QString::fromLatin1(name)));
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(Vinchar_LoadSkin(OSTREL_BIN_DIR "/skin/Dovrane.ini", OSTREL_BIN_DIR "/skin/Dovrane.bmp",
                                   VINCHAR_SET_MAIN),
                  1);
        ASSERT_TRUE(Vinchar_InitSkin(OSTREL_BIN_DIR "/skin/Dovrane.ini", VINCHAR_SET_MAIN));
        SetMessageSinkForTesting([this](const std::string& text) { m_messages.push_back(text); });
        CLiveViewDlg::SetQuestionForTesting([this](const std::string& text) {
            m_questions.push_back(text);
            return m_bAnswer;
        });
    }
    void TearDown() override
    {
        m_window.reset();
        SetMessageSinkForTesting(nullptr);
        CLiveViewDlg::SetQuestionForTesting(nullptr);
        Vinchar_UnloadSkin();
    }
    // The window on a direct connection to the simulator, started.
    void Open(int port)
    {
        m_window = std::make_unique<CLiveViewDlg>();
        CProfileStore store;
        store.MakeCommandLineProfile(&m_window->Profile(), "Yard", "127.0.0.1", "admin", "s3cret", port, 3001, 8800,
                                     3003, 3007);
        m_window->Start(-1, false);
        m_window->show();
        m_timers.Advance(1000); // the engine starts a second after the window
    }
    void Click(int id)
    {
        CLiveSkinButton* button = m_window->Button(id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isVisible()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    CFakeTimerHub m_timers;
    std::unique_ptr<CLiveViewDlg> m_window;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_questions;
    bool m_bAnswer = false;
};

std::string Config()
{
    return felvorntest::BasicConfig({}, "Pictures=synthetic\nLiveWidth=352\nLiveHeight=288\n");
}

} // namespace

TEST_F(MainWindowTest, DirectConnectionShowsSixteenStampedPictures)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(Config(), error)) << error;
    Open(sim.Port());
    Click(LIVE_ID_SPLIT_FIRST + 5); // 16
    EXPECT_EQ(m_window->Engine()->GetLayout(), 16);
    EXPECT_TRUE(m_window->Button(LIVE_ID_SPLIT_FIRST + 5)->IsPressed());

    auto showing = [&](int pane) {
        const tagPANESNAPSHOT s = m_window->Engine()->Pane(pane)->Renderer().Snapshot();
        return s.nFace == FACE_PICTURE && s.nCamera == pane;
    };
    // Cameras 5 and 7 are not in use on this recorder.
    ASSERT_TRUE(Until([&] {
        for (int pane = 0; pane < 16; ++pane)
            if (pane != 5 && pane != 7 && !showing(pane))
                return false;
        return true;
    }, &sim)) << "pictures in the panes";
    for (int pane : {0, 8, 15}) {
        const tagPANESNAPSHOT s = m_window->Engine()->Pane(pane)->Renderer().Snapshot();
        std::string digits;
        const int height = s.nHeight < 0 ? -s.nHeight : s.nHeight;
        EXPECT_TRUE(CStampFont::ReadBgr(s.picture.data(), s.nWidth, height, s.nHeight > 0, digits)) << pane;
        EXPECT_EQ(digits.size(), static_cast<std::size_t>(CStampFont::DIGITS)) << pane;
    }
    // The activity bar lights once frames arrive.
    m_timers.Advance(300);
    EXPECT_GE(m_window->Bar().Lit(), 0);
    // The camera buttons of the page are pressed.
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(m_window->Button(LIVE_ID_CAMERA_FIRST + i)->IsPressed(), i < 16) << i;
    SaveScreenshot(m_window->grab().toImage(), "main");

    // C20 turns to the page that holds position 19.
    Click(LIVE_ID_CAMERA_FIRST + 19);
    EXPECT_EQ(m_window->Engine()->GetPage(), 1);
    EXPECT_TRUE(m_window->Button(LIVE_ID_CAMERA_FIRST + 19)->IsPressed());
    EXPECT_FALSE(m_window->Button(LIVE_ID_CAMERA_FIRST)->IsPressed());
    // Next goes on to the page after (and round to the first).
    Click(LIVE_ID_NEXT);
    EXPECT_EQ(m_window->Engine()->GetPage(), 2);

    Click(LIVE_ID_ENLARGE);
    Until([] { return false; }, &sim, 300);
    SaveScreenshot(m_window->grab().toImage(), "main-enlarged");
    m_window->Engine()->Stop();
    EXPECT_EQ(sim.Stop(), 0);
}

TEST_F(MainWindowTest, EnlargeTwiceRestoresEveryItemAndTip)
{
    Open(1); // nothing listens: the window works without pictures
    std::map<int, std::pair<int, QString>> before;
    for (int id = 1000; id <= 1079; ++id)
        if (CLiveSkinButton* b = m_window->Button(id))
            before[id] = {b->Item(), b->toolTip()};
    ASSERT_EQ(before.size(), 80u);

    Click(LIVE_ID_ENLARGE);
    EXPECT_EQ(m_window->LayoutFlag(), 1);
    EXPECT_EQ(m_window->Button(LIVE_ID_ENLARGE)->Item(), 170);
    EXPECT_EQ(m_window->Button(LIVE_ID_ENLARGE)->toolTip().toStdString(), GetSkinText(113));
    EXPECT_EQ(m_window->Button(LIVE_ID_SPLIT_FIRST)->Item(), 161);
    EXPECT_FALSE(m_window->Button(LIVE_ID_EXIT)->isVisible());
    EXPECT_FALSE(m_window->Button(LIVE_ID_CAMERA_FIRST)->isVisible());
    EXPECT_TRUE(m_window->Label(34)->isVisible());
    EXPECT_EQ(m_window->Label(34)->Item(), 171);
    EXPECT_FALSE(m_window->Label(36)->isVisible());

    Click(LIVE_ID_ENLARGE);
    EXPECT_EQ(m_window->LayoutFlag(), 0);
    for (const auto& [id, itemTip] : before) {
        EXPECT_EQ(m_window->Button(id)->Item(), itemTip.first) << id;
        EXPECT_EQ(m_window->Button(id)->toolTip(), itemTip.second) << id;
        EXPECT_TRUE(m_window->Button(id)->isVisible()) << id;
    }
    EXPECT_EQ(m_window->Label(34)->Item(), 34);
}

TEST_F(MainWindowTest, EveryItemAndTipIsInTheGeneratedSkin)
{
    Open(1);
    for (int layout = 0; layout < 2; ++layout) {
        for (int id = 1000; id <= 1079; ++id) {
            CLiveSkinButton* b = m_window->Button(id);
            if (!b || !b->isVisible())
                continue;
            EXPECT_TRUE(Vinchar_HasItem(b->Item(), VINCHAR_SET_MAIN)) << id;
            EXPECT_FALSE(b->toolTip().isEmpty()) << id;
        }
        Click(LIVE_ID_ENLARGE);
    }
    for (int item : {1, 3, 11, 23, 31, 32, 33, 34, 35, 36, 37, 38, 39, 159, 160, 171})
        EXPECT_TRUE(Vinchar_HasItem(item, VINCHAR_SET_MAIN)) << item;
    for (int text : {1, 2, 7, 8, 9, 10, 63, 71, 72, 88, 1202, 1203, 1204, 1205, 2000, 1345, 1348, 1361, 1380})
        EXPECT_FALSE(GetSkinText(text).empty()) << text;
    // Both video rectangles fit the smallest screen the window is made for.
    for (int item : {3, 160}) {
        win::RECT r{};
        ASSERT_TRUE(Vinchar_GetItemRect(item, &r, VINCHAR_SET_MAIN));
        EXPECT_LE(r.right, 1024);
        EXPECT_LE(r.bottom, 768);
    }
}

TEST_F(MainWindowTest, ExitAsksAndOnlyYesCloses)
{
    Open(1);
    m_bAnswer = false;
    Click(LIVE_ID_EXIT);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0], GetSkinText(1361));
    EXPECT_TRUE(m_window->isVisible());
    // Keys a dialog would close on are swallowed.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    EXPECT_TRUE(m_window->isVisible());
    m_bAnswer = true;
    Click(LIVE_ID_EXIT);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(m_window->result(), QDialog::Accepted);
}

TEST_F(MainWindowTest, CommandLineProfileShowsNoEventNotices)
{
    Open(1);
    EventRecord r;
    r.kind = EVENT_KIND_INPUT;
    r.index = 1;
    m_window->OnLiveEvent(0, r);
    EXPECT_TRUE(m_window->Label(38)->Text().empty());
    EXPECT_EQ(m_window->Beeps().Owed(), 0);
}

TEST_F(MainWindowTest, RelayRefusedWithoutAChannelGoesBack)
{
    Open(1); // no channel is ready: every relay request fails
    Click(LIVE_ID_RELAY_FIRST + 2);
    EXPECT_FALSE(m_window->Button(LIVE_ID_RELAY_FIRST + 2)->IsPressed());
}

TEST_F(MainWindowTest, SoundRefusedWithoutAChannelIsReleasedAndSaysSo)
{
    Open(1);
    Click(LIVE_ID_SPEAK);
    EXPECT_FALSE(m_window->Button(LIVE_ID_SPEAK)->IsPressed());
    EXPECT_EQ(m_window->AudioMode(), 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], GetSkinText(71));
    // Stop with no sound open changes nothing.
    Click(LIVE_ID_AUDIO_STOP);
    EXPECT_EQ(m_messages.size(), 1u);
}

TEST_F(MainWindowTest, HiddenWindowComesBackAndSplitButtonsFollowTheEngine)
{
    Open(1);
    m_window->HideToTray();
    EXPECT_TRUE(!m_window->isVisible() || m_window->isMinimized());
    m_window->ShowFromTray();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(m_window->isMinimized());
    // A layout the engine reports presses its button and releases the last.
    m_window->Engine()->SetLayout(9, 0);
    EXPECT_TRUE(m_window->Button(LIVE_ID_SPLIT_FIRST + 3)->IsPressed());
    for (int i : {0, 1, 2, 4, 5, 6})
        EXPECT_FALSE(m_window->Button(LIVE_ID_SPLIT_FIRST + i)->IsPressed()) << i;
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(m_window->Button(LIVE_ID_CAMERA_FIRST + i)->IsPressed(), i < 9) << i;
}

TEST_F(MainWindowTest, SwitchingProfileSavesTheOldValuesAndStartsTheNewOne)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(Config(), error)) << error;
    // A stored single-site profile whose site is the simulator.
    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Demo", "pw"), 0);
    SiteRecord site;
    std::strcpy(site.Key, "Sim");
    std::strcpy(site.Address, "127.0.0.1");
    std::strcpy(site.siteUser, "operator");
    std::strcpy(site.sitePassword, "op");
    site.Port1 = sim.Port();
    site.Port2 = 3001;
    site.Port3 = 8800;
    site.Port4 = 3003;
    site.Port7 = 3007;
    ASSERT_EQ(CProfileStore::SaveSites(0, 1, &site), 1);
    ASSERT_EQ(CProfileStore::SavePositions(0, 0, "Sim", 0, nullptr), 1);

    Open(1);
    Click(LIVE_ID_SPLIT_FIRST + 3); // 9
    m_window->SwitchProfile(0, false);
    EXPECT_EQ(m_window->Label(36)->Text(), "Demo");
    m_timers.Advance(1000);
    ASSERT_TRUE(sim.WaitForLine("LOGIN operator ok", 20000)) << "the new profile's site";
    m_window->Engine()->Stop();
    EXPECT_EQ(sim.Stop(), 0);
}
