// The panes of a real engine window clicked with the mouse (offscreen).

#include "LiveFixtures.h"

#include "engine/LiveEngine.h"
#include "SkinMessageBox.h"
#include "pane/SnapshotWnd.h"

#include "FakeNetSDK.h"
#include "FakeWindowTimers.h"
#include "Paths.h"
#include "TempRoot.h"
#include "Vinchar.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

void SaveLiveScreenshot(const QImage& image, const char* name);

namespace {

// Runs a real engine window against a fake recorder, fake timers and a message sink. Positions 0
// to 7 show the camera of the same number, and position 8 switches between cameras 10 and 11.
class PaneUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Vinchar_LoadSkin(OSTREL_TEST_DATA_DIR "/skin/Dovrane.ini", nullptr, VINCHAR_SET_MAIN), 1);
        // Message texts are collected here, so a test can compare what the user would have been
        // told.
        SetMessageSinkForTesting([this](const std::string& text) { m_messages.push_back(text); });
        livetest::MakeMultiSite(m_profile, 1);
        for (int j = 0; j < 8; ++j)
            livetest::SetPosition(m_profile, j, 0, {j});
        livetest::SetPosition(m_profile, 8, 0, {10, 11}, true);
        m_engine = std::make_unique<CLiveEngine>();
        // The engine gets the address of the fixture's profile, which therefore has to outlive it.
        m_engine->Create(nullptr, &m_profile);
        m_engine->resize(704, 576);
        m_engine->Start();
        m_fake = m_installer.Last();
        // Grants the user rights; the PTZ test takes them back later by setting 0.
        m_fake->SetResult("GetUserAuthority", 1);
        QObject::connect(m_engine.get(), &CLiveEngine::LiveSelected,
                         [this](int pane, int flags) { m_selected.push_back({pane, flags}); });
    }
    void TearDown() override
    {
        // The engine goes first because it still refers to the profile whose sites are freed next.
        // The sink captures this fixture and must be cleared before the fixture is gone.
        m_engine.reset();
        FreeProfileSites(&m_profile);
        SetMessageSinkForTesting(nullptr);
        Vinchar_UnloadSkin();
    }
    // Sends one picture for a position as the recorder would. It fits positions 0 to 7 only, where
    // camera and position have the same number. Each pane gets its own grey, 40 for pane 0 and 60
    // for pane 1, and the events are processed before returning so the pane has its picture when
    // the test goes on.
    void Picture(int pane)
    {
        std::vector<win::BYTE> pic(176 * 144 * 3, static_cast<win::BYTE>(40 + pane * 20));
        tagFRAME_TIME t{2024, 5, 6, 7, 8, 9, 0};
        m_fake->FireGeneral(0, 0, pane, pane, 176, -144, pic.data(), static_cast<int>(pic.size()), &t);
        QApplication::processEvents();
    }

    // Declared before the engine, so the fake timers and the fake recorder are in place when it is
    // created and still there when it is destroyed.
    CFakeTimerHub m_timers;
    CFakeNetInstaller m_installer;
    CFakeNetSDK* m_fake = nullptr;
    SiteProfile m_profile;
    std::unique_ptr<CLiveEngine> m_engine;
    std::vector<std::string> m_messages;
    std::vector<std::pair<int, int>> m_selected;
};

} // namespace

TEST_F(PaneUiTest, ClickSelectsDoubleClickTogglesTheSingleView)
{
    CVideoPane* pane2 = m_engine->Pane(2);
    ASSERT_TRUE(pane2->isVisible());
    QTest::mouseClick(pane2, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(m_engine->GetSelected(), 2);
    ASSERT_FALSE(m_selected.empty());
    EXPECT_EQ(m_selected.back().first, 2);
    EXPECT_EQ(m_selected.back().second, 0x10000) << "picture right, not switching";
    EXPECT_TRUE(pane2->IsSelected());
    EXPECT_FALSE(m_engine->Pane(0)->IsSelected());

    QTest::mouseDClick(pane2, Qt::LeftButton, {}, QPoint(20, 20));
    // With one pane to a page the page number equals the slot, so pane 2 is page 2.
    EXPECT_EQ(m_engine->GetLayout(), 1);
    EXPECT_EQ(m_engine->GetPage(), 2);
    EXPECT_EQ(pane2->geometry(), QRect(0, 0, 704, 576));
    QTest::mouseDClick(pane2, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(m_engine->GetLayout(), 4) << "back to the layout before";
    EXPECT_EQ(m_engine->GetPage(), 0);
}

TEST_F(PaneUiTest, DraggingOnePaneOntoAnotherSwapsThem)
{
    CVideoPane* from = m_engine->Pane(0);
    CVideoPane* to = m_engine->Pane(3);
    const QRect before0 = from->geometry();
    const QRect before3 = to->geometry();
    QTest::mousePress(from, Qt::LeftButton, {}, QPoint(30, 30));
    // Built by hand so that the left button counts as held during the move, which is what makes it
    // a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), from->mapToGlobal(QPointF(40, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(from, &move);
    EXPECT_EQ(from->CursorId(), PANE_CURSOR_DRAG);
    // The release goes to the pane where the press began, so the point over the target is
    // expressed in that pane's coordinates and lies outside its own rectangle.
    const QPoint over = to->mapTo(m_engine.get(), QPoint(30, 30)) - from->mapTo(m_engine.get(), QPoint(0, 0));
    QTest::mouseRelease(from, Qt::LeftButton, {}, over);
    EXPECT_EQ(from->geometry(), before3);
    EXPECT_EQ(to->geometry(), before0);
    // The swap is recorded in the layout model too, not only in the positions of the two windows.
    EXPECT_EQ(m_engine->Layout().SlotOf(0), 3);
}

TEST_F(PaneUiTest, MousePtzByRegionsAndWheelNotches)
{
    m_engine->SetPtzMouse(true);
    CVideoPane* pane = m_engine->Pane(1);
    m_fake->ClearCalls();
    const int w = pane->width(), h = pane->height();
    // Pressing in the middle sends no command: the first one listed below comes from the move into
    // region 0.
    QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(w / 2, h / 2));
    auto moveTo = [&](QPoint p) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), pane->mapToGlobal(QPointF(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane, &move);
    };
    // The regions count row by row in a grid of three by three, so 0 is the top left and 5 the
    // right end of the middle row.
    moveTo(QPoint(5, 5));             // region 0: north-west
    EXPECT_EQ(pane->CursorId(), 141);
    moveTo(QPoint(w - 5, h / 2));     // region 5: the running command stops first
    moveTo(QPoint(w - 4, h / 2));     // then east starts
    QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(w - 4, h / 2));
    std::vector<std::pair<int, int>> ptz;
    // Each pair is the command and its stop flag: {8, 0} starts command 8 and {8, 1} stops it. A
    // start must always be followed by its stop before another command begins, and the release
    // stops the last one.
    for (const auto& c : m_fake->Calls("RequestPtzCommand"))
        ptz.push_back({c.Int(1), c.Int(2)});
    EXPECT_EQ(ptz, (std::vector<std::pair<int, int>>{{8, 0}, {8, 1}, {3, 0}, {3, 1}}));

    m_fake->ClearCalls();
    // An angle delta of 120 is one notch of a usual wheel.
    QWheelEvent forward(QPointF(10, 10), pane->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QWheelEvent back(QPointF(10, 10), pane->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pane, &forward);
    EXPECT_EQ(pane->CursorId(), 132);
    QApplication::sendEvent(pane, &back); // the other way only stops
    QApplication::sendEvent(pane, &back); // and the next notch starts it
    EXPECT_EQ(pane->CursorId(), 131);
    ptz.clear();
    for (const auto& c : m_fake->Calls("RequestPtzCommand"))
        ptz.push_back({c.Int(1), c.Int(2)});
    // Forward starts 11, the first notch back stops it and the second starts 10, which is still
    // running when the right is taken away.
    EXPECT_EQ(ptz, (std::vector<std::pair<int, int>>{{11, 0}, {11, 1}, {10, 0}}));

    // Without right 6 nothing reaches the recorder.
    m_fake->SetResult("GetUserAuthority", 0);
    m_fake->ClearCalls();
    // Two notches, because the first one against a running command would only stop it; neither the
    // stop nor the start may be sent.
    QApplication::sendEvent(pane, &forward);
    QApplication::sendEvent(pane, &forward);
    EXPECT_EQ(m_fake->Count("RequestPtzCommand"), 0);
}

TEST_F(PaneUiTest, ContextMenuFollowsTheFaceAndRecordsFromIt)
{
    CVideoPane* pane = m_engine->Pane(0);
    QMenu* menu = pane->BuildContextMenu();
    ASSERT_EQ(menu->actions().size(), 3);
    for (QAction* a : menu->actions())
        EXPECT_FALSE(a->isEnabled()) << "grayed on the logo face";
    Picture(0);
    ASSERT_EQ(pane->Renderer().Face(), FACE_PICTURE);
    // Built anew after the face has changed, since the entries are enabled according to the state
    // the pane is in when the menu is built.
    menu = pane->BuildContextMenu();
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Record"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Snapshot"));
    EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("Camera switching"));
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(menu->actions()[2]->isEnabled()) << "the position shows one camera";
    // popup returns at once, while exec would wait in its own event loop for a choice.
    menu->popup(pane->mapToGlobal(QPoint(20, 20)));
    QApplication::processEvents();
    SaveLiveScreenshot(menu->grab().toImage(), "context-menu");
    menu->hide();

    // An old recorder refuses, with its box.
    m_fake->SetResult("GetMainNetworkVersion", 1003);
    // The menu is still the one built before the version was set, so the version is checked when
    // the entry is triggered.
    menu->actions()[0]->trigger();
    EXPECT_FALSE(pane->IsRecording());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "DVR is Old Version! Save Failure");

    m_fake->SetResult("GetMainNetworkVersion", 1005);
    const std::string clips = testsupport::Root() + "/clips";
    ASSERT_TRUE(win::EnsureDirectory(clips));
    CopyField(m_profile.general.AviPath, clips.c_str());
    pane->BuildContextMenu()->actions()[0]->trigger();
    EXPECT_TRUE(pane->IsRecording());
    EXPECT_TRUE(pane->BuildContextMenu()->actions()[0]->isChecked());
    // The same entry starts and stops: triggering it while it is checked ends the recording.
    pane->BuildContextMenu()->actions()[0]->trigger();
    EXPECT_FALSE(pane->IsRecording());

    // Switching positions pause and resume from the menu.
    CVideoPane* cycling = m_engine->Pane(8);
    EXPECT_EQ(cycling->SwitchState(), 1);
    std::vector<win::BYTE> pic(176 * 144 * 3, 90);
    // Position 8 is not on the shown page, so the picture is drawn straight into the pane. Without
    // one the menu would stay on the logo face with its entries grayed.
    cycling->DrawPaced(1, "S0", nullptr, "", 10, pic.data(), 176, -144);
    EXPECT_TRUE(cycling->BuildContextMenu()->actions()[2]->isChecked());
    cycling->BuildContextMenu()->actions()[2]->trigger();
    // State 1 is switching and 2 is paused.
    EXPECT_EQ(cycling->SwitchState(), 2);
    // The pause is written into the fixture's own profile, so the engine works on the object it
    // was given and not on a copy.
    EXPECT_EQ(m_profile.positions[8].switching, 0);
    cycling->BuildContextMenu()->actions()[2]->trigger();
    EXPECT_EQ(cycling->SwitchState(), 1);
}

TEST_F(PaneUiTest, SnapshotsOpenFromThePaneAndGoAtItsNextTick)
{
    CVideoPane* pane = m_engine->Pane(1);
    Picture(1);
    ASSERT_EQ(pane->Renderer().Face(), FACE_PICTURE);
    pane->BuildContextMenu()->actions()[1]->trigger();
    ASSERT_EQ(pane->Snapshots().size(), 1u);
    CSnapshotWnd* snap = pane->Snapshots()[0];
    EXPECT_EQ(snap->windowTitle(), QStringLiteral("Snapshot"));
    EXPECT_EQ(snap->size(), QSize(176, 144)) << "the picture's size";
    SaveLiveScreenshot(snap->grab().toImage(), "snapshot-from-pane");
    snap->close();
    EXPECT_TRUE(snap->IsClosed());
    // A closed snapshot stays in the pane's list until the pane's timer runs, so the window could
    // still be asked for IsClosed above. After this tick snap must not be used any more.
    m_timers.Advance(200);
    EXPECT_TRUE(pane->Snapshots().empty());
}

TEST_F(PaneUiTest, PictureValuesAndRelaysGoToTheSelectedPaneOnly)
{
    std::vector<int> colours, relays;
    QObject::connect(m_engine.get(), &CLiveEngine::LiveColors,
                     [&](int pane, const _tagCOLORHEADER& v) { colours.push_back(pane * 1000 + v.byHue); });
    QObject::connect(m_engine.get(), &CLiveEngine::LiveRelays,
                     [&](int pane, const RelayStates& s) { relays.push_back(pane * 1000 + s.nState[2]); });
    m_engine->SelectPane(3);
    const win::BYTE values[4] = {1, 2, 3, 44};
    m_fake->FireTools(0, STATEDEFINE_TOOLS_IMAGEINFO, 2, 2, values, 4); // pane 2 is not selected
    m_fake->FireTools(0, STATEDEFINE_TOOLS_IMAGEINFO, 3, 3, values, 4);
    win::BYTE states[RELAY_STATES_SIZE] = {};
    // Each relay takes four bytes, so relay 2 starts at byte 8.
    states[8] = 1; // relay 2 on
    // Relay states come with -1 for camera and position, and the signal names the selected pane,
    // 3, in their place.
    m_fake->FireTools(0, STATEDEFINE_TOOLS_RELAYINFO, -1, -1, states, RELAY_STATES_SIZE);
    QApplication::processEvents();
    EXPECT_EQ(colours, (std::vector<int>{3044}));
    EXPECT_EQ(relays, (std::vector<int>{3001}));

    // A connection on the tools side asks for both at once for the selection.
    m_fake->ClearCalls();
    m_fake->FireTools(0, STATEDEFINE_NET_CONNECTED, -1, -1);
    EXPECT_EQ(m_fake->Calls("RequestRelayInfo").at(0).Int(1), -1);
    EXPECT_EQ(m_fake->Count("RequestImageInfo"), 1);
}
