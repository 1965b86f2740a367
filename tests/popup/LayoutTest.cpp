// The search pop-up player's window and its about box with the default skin,
// looked over as a person would: controls inside their windows, nothing drawn
// over another, texts that fit.

#include "FakeNetSDK.h"
#include "FakeWindowTimers.h"
#include "LayoutCheck.h"
#include "PopupPlayerDlg.h"
#include "PopupTestSupport.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>

namespace {

void Shoot(QWidget& widget, const QString& name)
{
    testsupport::SaveShot(widget, QStringLiteral("layout-nestrel-") + name + QStringLiteral(".png"));
}

TEST(NestrelLayout, EveryWindowFits)
{
    CFakeTimerHub timers;
    CFakeNetInstaller installer;
    // The program folder with the built skin, as the player is installed.
    const std::string folder = popuptest::SkinProgramFolder();
    testsupport::CLayoutCheck check;
    {
        CPopupPlayerDlg window(ParseClientCommandLine("", popuptest::Defaults()), folder);
        std::vector<std::string> messages;
        window.Hooks().messageBox = [&](const std::string& text) { messages.push_back(text); };
        window.Hooks().debugOutput = [](const std::string&) {};
        window.OnInitDialog();
        window.show();
        QApplication::processEvents();
        check.Check(&window, QStringLiteral("main"));
        Shoot(window, QStringLiteral("main"));
    }
    {
        auto about = CPopupPlayerDlg::MakeAboutBox(nullptr);
        about->show();
        check.Check(about.get(), QStringLiteral("about"));
    }
    std::printf("layout check: %d windows looked at, %zu faults\n", check.WindowCount(), check.Faults().size());
    EXPECT_TRUE(check.Faults().empty()) << qPrintable(check.Report());
}

} // namespace
