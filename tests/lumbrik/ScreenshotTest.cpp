// Screenshots of the player with a clip showing, at 1x and 2x and with the
// panel's built-in bitmaps, saved under the build folder (screenshots/) for
// a person to look at; with checks that what is shown is the clip's first
// picture and the skin's panel.

#include "LumbrikTestSupport.h"
#include "LumbrikView.h"
#include "PlayerPanelBar.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace lumbriktest;

namespace {

QImage ShowAndGrab(CLumbrikApp& app)
{
    CMainFrame* frame = app.GetMainFrame();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
    // A size just asked for reaches the window through the window system.
    EXPECT_TRUE(WaitUntil([&] { return frame->size() == frame->GetWindowSize(); }, 5000));
    return frame->grab().toImage();
}

} // namespace

TEST(PlayerScreenshot, OneAndTwoTimesWithAClip)
{
    const std::string skin = testsupport::Root() + "/skin";
    CopyDefaultSkin(skin);
    CScopedCurrentDir cwd(skin);
    CScopedFakeWave wave;
    tagCLIPPLAN plan = DefaultPlan(CLIP_VIDEO_MPEG4_A);
    plan.nTextEvery = 1;
    const tagTESTCLIP clip = MakeClip(plan);
    testsupport::WriteFile("clips/mp4info.txt", "[INFO]\r\nSITENAME=Harbour gate\r\nCAMERA_NAME03=Quay north\r\n");

    CLumbrikApp app;
    ASSERT_TRUE(app.InitInstance({"lumbrik", clip.strPath}));
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_TRUE(frame->GetPanel()->IsSkinLoaded());
    EXPECT_EQ(frame->GetTitle(), "Harbour gate : Quay north");

    QImage shot = ShowAndGrab(app);
    EXPECT_EQ(shot.size(), QSize(316, 240));
    ASSERT_TRUE(shot.save(ShotPath(QStringLiteral("lumbrik-1x.png"))));

    frame->GetView()->ResizeWindow(2);
    shot = ShowAndGrab(app);
    EXPECT_EQ(shot.size(), QSize(633, 480));
    ASSERT_TRUE(shot.save(ShotPath(QStringLiteral("lumbrik-2x.png"))));
    // The panel enlarged, to judge its pictures pixel by pixel.
    const QImage panelShot = frame->GetPanel()->grab(QRect(0, 0, 320, 61)).toImage();
    ASSERT_TRUE(panelShot.scaled(panelShot.size() * 3).save(ShotPath(QStringLiteral("lumbrik-panel-zoom.png"))));
    const QImage view = frame->GetView()->grab().toImage();
    EXPECT_EQ(StampOf(view, clip.PictureSize()), clip.Stamps().front());

    // Playing with sound: the play button shows pause, the sound button is
    // on, stepping and fast play are disabled.
    CPlayerPanelBar* panel = frame->GetPanel();
    ClickChild(frame, panel->GetButton(IDC_PANEL_SOUND));
    ClickChild(frame, panel->GetButton(IDC_PANEL_PLAY));
    MoveTo(frame, QPoint(5, 5));
    ASSERT_TRUE(WaitUntil([&] { return frame->GetView()->GetEngine().GetPicture().GetCaption().find("  500") !=
                                       std::string::npos; }));
    ASSERT_TRUE(frame->grab().toImage().save(ShotPath(QStringLiteral("lumbrik-playing-2x.png"))));
    ClickChild(frame, panel->GetButton(IDC_PANEL_PLAY));
    EXPECT_FALSE(panel->IsBusy());
}

TEST(PlayerScreenshot, BuiltInBitmapsWithoutSkinFiles)
{
    CScopedCurrentDir cwd(testsupport::Root() + "/empty");
    CScopedFakeWave wave;
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_FIELD));
    CLumbrikApp app;
    ASSERT_TRUE(app.InitInstance({"lumbrik", clip.strPath}, {"."}));
    ASSERT_FALSE(app.GetMainFrame()->GetPanel()->IsSkinLoaded());
    app.GetMainFrame()->GetView()->ResizeWindow(2);
    const QImage shot = ShowAndGrab(app);
    ASSERT_TRUE(shot.save(ShotPath(QStringLiteral("lumbrik-builtin-2x.png"))));
}
