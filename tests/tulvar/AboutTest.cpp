// The system menu's about box, the tray tip cut, and pictures of the small
// windows.

#include "window/LiveViewDlg.h"
#include "window/SiteChooserDlg.h"

#include "SkinMessageBox.h"
#include "profile/ProfileStore.h"

#include "FakeWindowTimers.h"
#include "TulvarTestSupport.h"
#include "Vinchar.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Visibility is checked as well as type and name, because a closed window can stay in Qt's list
// until it is deleted. Null means that nothing matches at the moment.
template <typename T>
T* FindTopLevel(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible() && t->objectName() == QLatin1String(name))
            return t;
    return nullptr;
}

} // namespace

TEST(TrayTipTest, CutsAtSixtyThreeBytesWithoutSplittingACharacter)
{
    const auto cut = [](const std::string& text) {
        char tip[win::TRAY_TIP_SIZE];
        // Filled with a non-zero byte, so a terminator that CopyTrayTip failed to write cannot be
        // there by luck. The last byte must be zero for short texts too.
        std::memset(tip, 'x', sizeof tip);
        win::CopyTrayTip(tip, text.c_str());
        EXPECT_EQ(tip[win::TRAY_TIP_SIZE - 1], '\0');
        return std::string(tip);
    };
    EXPECT_EQ(cut("short"), "short");
    EXPECT_EQ(cut(std::string(70, 'a')), std::string(63, 'a'));
    EXPECT_EQ(cut(std::string(63, 'a')), std::string(63, 'a'));
    // 62 ASCII bytes and a two-byte character across the limit: the character goes whole.
    const std::string text = std::string(62, 'a') + "\xC3\xA9" + "b";
    EXPECT_EQ(cut(text), std::string(62, 'a'));
    // A four-byte character ending exactly at byte 63 stays.
    const std::string four = std::string(59, 'a') + "\xF0\x9F\x98\x80" + "b";
    EXPECT_EQ(cut(four), std::string(59, 'a') + "\xF0\x9F\x98\x80");
    EXPECT_EQ(cut(""), "");
}

TEST(AboutTest, AltSpaceOpensTheSystemMenuWithTheAboutBox)
{
    ASSERT_NO_FATAL_FAILURE(LoadTulvarSkin());
    SetMessageSinkForTesting([](const std::string&) {});
    // Declared ahead of the block, so the window and its timers are gone before the hub is.
    CFakeTimerHub timers;
    {
        // The block ends the window's life before the message sink is reset and the skin unloaded.
        CLiveViewDlg window;
        CProfileStore store;
        store.MakeCommandLineProfile(&window.Profile(), "Yard", "127.0.0.1", "admin", "s3cret", 1, 3001, 8800, 3003,
                                     3007);
        window.Start(-1, false);
        window.show();
        QString aboutText;
        bool menuSeen = false;
        // Queued before the key press, because the menu runs its own event loop and keyClick comes
        // back only once it has closed. This code runs inside that loop.
        QTimer::singleShot(0, [&] {
            QMenu* menu = FindTopLevel<QMenu>("systemMenu");
            ASSERT_NE(menu, nullptr);
            menuSeen = true;
            ASSERT_EQ(menu->actions().size(), 1);
            EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("&About Tulvar..."));
            // The same trick one level deeper: trigger blocks in the about box until accept is
            // called, so the box's visitor must be waiting beforehand.
            QTimer::singleShot(0, [&] {
                QMessageBox* box = FindTopLevel<QMessageBox>("about");
                ASSERT_NE(box, nullptr);
                aboutText = box->text();
                EXPECT_EQ(box->windowTitle(), QStringLiteral("About Tulvar"));
                SaveScreenshot(box->grab().toImage(), "about");
                box->accept();
            });
            menu->actions()[0]->trigger();
            // Ends the menu's loop and lets keyClick return.
            menu->close();
        });
        QTest::keyClick(&window, Qt::Key_Space, Qt::AltModifier);
        // Guards against a key press that opened nothing, in which case the checks inside the
        // callback would not have run.
        EXPECT_TRUE(menuSeen);
        EXPECT_EQ(aboutText, QStringLiteral("Tulvar Version 1.0"));
        // The other panels' pictures while the window is here.
        window.OnCommand(1079);
        SaveScreenshot(window.grab().toImage(), "display-panel");
        // The command put the display panel in the speed panel's place.
        EXPECT_TRUE(window.DisplayPanel()->isVisible());
        EXPECT_FALSE(window.SpeedPanel()->isVisible());
    }
    CWaitBox wait;
    wait.ShowText("Loading the profile, please wait...");
    SaveScreenshot(wait.grab().toImage(), "wait-box");
    SetMessageSinkForTesting(nullptr);
    Vinchar_UnloadSkin();
}
