/*
 * Drives the splash window in two ways: through CSettingApp, which creates it in ShowSplash and
 * drops it in HideSplash, and as a bare CSplashScreenEx. The picture comes from a bitmap file in
 * the current folder or, without one, from the program's own resource, so the tests that go
 * through the application set the current folder first. Shape and text are judged by the window
 * mask and by counting pixels in a grabbed image.
 */
#include "SplashScreenEx.h"

#include "SettingApp.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Counts pixels near white inside a rectangle (text is drawn smoothed).
int CountLight(const QImage& image, const QRect& area)
{
    int n = 0;
    // QRect's bottom and right are the last pixels inside it, hence the <= bounds: QRect(20, 34,
    // 220, 22) runs over x 20 to 239 and y 34 to 55.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y).lightness() > 200;
    return n;
}

// Counts pixels of a colour inside a rectangle.
int CountColour(const QImage& image, const QRect& area, QColor colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

TEST(Splash, OwnPictureWithTheLoadingTextInWhite)
{
    fs::current_path(testsupport::Root());  // no splash.bmp here
    CSettingApp app;
    app.ShowSplash();
    CSplashScreenEx* splash = app.GetSplash();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->GetText(), "Loading...");
    EXPECT_EQ(splash->GetTextColor(), win::RGB(255, 255, 255));
    EXPECT_EQ(splash->GetTextFormat(), 37u);
    const win::RECT r = splash->GetTextRect();
    // A win::RECT leaves out its right and bottom edge, so right 240 and bottom 56 give the 220 by
    // 22 compared here.
    EXPECT_EQ(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), QRect(20, 34, 220, 22));
    // 10 * 96 / 72 is 13.33, which ends up as 13 whole pixels.
    EXPECT_EQ(splash->GetTextFont().pixelSize(), 13) << "10 points at 96 dpi";
    EXPECT_EQ(splash->size(), QSize(260, 84));

    // The key colour is cut away at the rounded corners; the text is drawn.
    EXPECT_FALSE(splash->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(splash->mask().contains(QPoint(130, 40)));
    const QImage shot = splash->grab().toImage();
    EXPECT_GT(CountLight(shot, QRect(20, 34, 220, 22)), 40);
    EXPECT_EQ(CountLight(shot, QRect(20, 62, 220, 12)), 0) << "nothing white outside the text rectangle";
    EXPECT_EQ(CountColour(shot, QRect(0, 0, 260, 84), QColor(255, 0, 255)) > 0, true)
        << "the picture keeps its key colour; only the window shape hides it";

    app.HideSplash();
    EXPECT_EQ(app.GetSplash(), nullptr);
}

TEST(Splash, PictureFileOfTheCurrentFolderWins)
{
    QImage own(300, 100, QImage::Format_RGB32);
    own.fill(QColor(255, 0, 255));
    // The painter is a temporary and ends with this statement, so the image is no longer being
    // painted on when it is saved. A border of key colour 10 pixels wide remains, which is why (5,
    // 5) is cut away and (15, 15) stays.
    QPainter(&own).fillRect(10, 10, 280, 80, QColor(0, 64, 0));
    fs::current_path(testsupport::Root());
    ASSERT_TRUE(own.save(QString::fromStdString(testsupport::Root() + "/Splash.BMP"), "BMP"));

    CSettingApp app;
    app.ShowSplash();
    ASSERT_NE(app.GetSplash(), nullptr);
    EXPECT_EQ(app.GetSplash()->size(), QSize(300, 100)) << "found without regard to case";
    EXPECT_FALSE(app.GetSplash()->mask().contains(QPoint(5, 5)));
    EXPECT_TRUE(app.GetSplash()->mask().contains(QPoint(15, 15)));
    app.HideSplash();
}

TEST(Splash, UnreadablePictureFileAndUnknownResourceFail)
{
    fs::current_path(testsupport::Root());
    testsupport::WriteFile("broken.bmp", "BM not really a picture");
    CSplashScreenEx splash;
    EXPECT_EQ(splash.SetBitmap("broken.bmp", 255, 0, 255), win::FALSE);
    EXPECT_EQ(splash.SetBitmap("missing.bmp", 255, 0, 255), win::FALSE);
    // A number picks the resource overload. The last call succeeds on the same object, so the
    // three failures before it do not spoil it.
    EXPECT_EQ(splash.SetBitmap(136u, 255, 0, 255), win::FALSE);
    EXPECT_EQ(splash.SetBitmap(IDB_SPLASH, 255, 0, 255), win::TRUE);
}

TEST(Splash, HidesItselfAfterItsTimeout)
{
    CSplashScreenEx splash;
    splash.Create(nullptr, "Wait", 20, CSS_CENTERSCREEN);
    splash.SetBitmap(IDB_SPLASH, 255, 0, 255);
    splash.Show();
    EXPECT_TRUE(splash.isVisible());
    // Events must be processed for the window to hide itself. The limit of 5000 ms turns a splash
    // that stays up into a failed check instead of an endless loop.
    QDeadlineTimer deadline(5000);
    while (splash.isVisible() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(splash.isVisible());
}

} // namespace
