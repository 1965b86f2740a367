// The clip player with the default panel skin, at one and two times the
// clip's size, looked over as a person would: the panel's pieces inside the
// window, none drawn over another, texts that fit.

#include "LayoutCheck.h"
#include "LumbrikTestSupport.h"
#include "LumbrikView.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cstdio>

using namespace lumbriktest;

namespace {

TEST(LumbrikLayout, PlayerWindowFitsAtBothSizes)
{
    const std::string skin = testsupport::Root() + "/skin";
    CopyDefaultSkin(skin);
    CScopedCurrentDir cwd(skin);
    CScopedFakeWave wave;
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A));
    CLumbrikApp app;
    ASSERT_TRUE(app.InitInstance({"lumbrik", clip.strPath}));
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    testsupport::CLayoutCheck check;
    // The view writes the camera and time over the clip's own pictures,
    // whose colours are the footage's.
    check.AllowPictureText(QStringLiteral("CLumbrikView"));
    check.Check(frame, QStringLiteral("player-1x"));
    frame->GetView()->ResizeWindow(2);
    QCoreApplication::processEvents();
    check.Check(frame, QStringLiteral("player-2x"));
    ASSERT_TRUE(frame->grab().save(ShotPath(QStringLiteral("layout-lumbrik-2x.png"))));
    std::printf("layout check: %d windows looked at, %zu faults\n", check.WindowCount(), check.Faults().size());
    EXPECT_TRUE(check.Faults().empty()) << qPrintable(check.Report());
}

} // namespace
