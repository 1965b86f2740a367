// Pictures of the main windows as a person sees them, saved under the build
// folder (screenshots/) for review, with a few checks that the skin is there.

#include "ChannelSelectDlg.h"
#include "GeneralPage.h"
#include "HarnixTestSupport.h"
#include "SettingApp.h"
#include "SettingFrameDlg.h"
#include "SettingMenuDlg.h"
#include "SettingPage.h"
#include "SkinButton.h"
#include "StatusWnd.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTest>

namespace {

// Opens the main windows and popups with a built skin, brings them into a state worth seeing,
// grabs them and saves the pictures through ShotPath(). ColourCount() then guards most of them
// against a blank window. The skin has to be loaded before a window's OnInitDialog(), and a page,
// being a window of its own, is painted into the main window's picture by hand.
QString ShotPath(const char* name)
{
    const QString folder = QStringLiteral(OSTREL_BIN_DIR "/../screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + QLatin1String(name);
}

// How many distinct colours a picture holds (a blank window has one or two).
int ColourCount(const QImage& image)
{
    // Looks at every third pixel in both directions, so a 1024 x 768 picture needs 342 x 256
    // samples. The count is a lower bound, which is enough for the "more than" checks.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

class Screenshot : public ::testing::Test {
protected:
    // theApp is global, so skin and layout set by one test would otherwise reach the next.
    void SetUp() override { harnixtest::ResetApp(); }
    void TearDown() override { harnixtest::ResetApp(); }
};

TEST_F(Screenshot, StandardMainWindowWithTheCameraCaptions)
{
    harnixtest::CProgramFolder folder({}, "standard");
    ASSERT_EQ(theApp.LoadSkin(), 1);
    CSettingMenuDlg window;
    window.OnInitDialog();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CSkinButton* cameras = window.GetButton(2002);
    QTest::mouseMove(cameras, cameras->rect().center());
    // A second, slightly shifted move makes sure the position really changes over the button, even
    // if the pointer was already at its centre.
    QTest::mouseMove(cameras, cameras->rect().center() + QPoint(2, 0));
    ASSERT_EQ(window.GetShownGroup(), 2002);

    const QImage shot = window.grab().toImage();
    ASSERT_TRUE(shot.save(ShotPath("main-standard.png")));
    EXPECT_EQ(shot.size(), QSize(1024, 768));
    EXPECT_GT(ColourCount(shot), 100) << "the skin's background, buttons and captions";
    window.DestroyWindow();
}

TEST_F(Screenshot, StandardPageShellOverTheMainWindow)
{
    harnixtest::CProgramFolder folder({}, "standard");
    ASSERT_EQ(theApp.LoadSkin(), 1);
    CSettingMenuDlg window;
    window.OnInitDialog();
    window.show();
    CGeneralPage page;
    page.OnInitDialog();
    page.show();
    QImage shot = window.grab().toImage();
    QPainter painter(&shot);
    // grab() renders a widget with its children only, so a separate window has to be added. The
    // difference of the two positions places it as on the screen.
    painter.drawImage(page.pos() - window.pos(), page.grab().toImage());
    // The painter has to let go of the picture before it is saved.
    painter.end();
    ASSERT_TRUE(shot.save(ShotPath("page-general.png")));
    EXPECT_GT(ColourCount(page.grab().toImage()), 10);
    page.DestroyWindow();
    window.DestroyWindow();
}

TEST_F(Screenshot, FramedMainWindowWithItsStartPage)
{
    harnixtest::CProgramFolder folder({}, "framed");
    ASSERT_EQ(theApp.LoadSkin(), 1);
    theApp.m_nFramedLayout = Vinchar_IsFramedLayout();
    CSettingFrameDlg window;
    theApp.m_pMainWnd = &window;
    window.OnInitDialog();
    window.show();
    QCoreApplication::processEvents();
    CSkinButton* users = window.GetButton(2006);
    QTest::mouseClick(users, Qt::LeftButton, Qt::NoModifier, users->rect().center());
    ASSERT_EQ(users->GetCheck(), BST_CHECKED);
    QCoreApplication::processEvents();  // the other tab unchecks itself through a queued call
    EXPECT_EQ(window.GetButton(2002)->GetCheck(), BST_UNCHECKED);
    CSettingPage* page = window.GetCurrentPage();
    ASSERT_NE(page, nullptr);
    QImage shot = window.grab().toImage();
    QPainter painter(&shot);
    painter.drawImage(page->pos() - window.pos(), page->grab().toImage());
    painter.end();
    ASSERT_TRUE(shot.save(ShotPath("main-framed.png")));
    EXPECT_GT(ColourCount(shot), 100);
    window.OnExit();
    // The window is a local about to be destroyed, so the global pointer must not keep it.
    theApp.m_pMainWnd = nullptr;
}

TEST_F(Screenshot, PopupsAndTheStatusWindow)
{
    ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
    // The nine entries not listed are 0, so the picker starts with the channels at indexes 0, 2, 3
    // and 6 marked. Flags and count are declared before the picker and so outlive it.
    int flags[16] = {1, 0, 1, 1, 0, 0, 1};
    int count = 0;
    CChannelSelectDlg picker;
    picker.SetChannelCount(16);
    picker.SetResult(&count, flags);
    picker.OnInitDialog();
    picker.show();
    const QImage pickerShot = picker.grab().toImage();
    ASSERT_TRUE(pickerShot.save(ShotPath("channel-select.png")));
    EXPECT_GT(ColourCount(pickerShot), 20);
    picker.DestroyWindow();

    CStatusWnd status;
    status.OnInitDialog();
    status.SetText(Vinchar_GetText(582, VINCHAR_SET_MAIN));
    status.show();
    ASSERT_TRUE(status.grab().save(ShotPath("status.png")));
}

} // namespace
