// The smart search client's window, both search pages and its about box with
// their default look, looked over as a person would: controls inside their
// windows, nothing drawn over another, texts that fit.

#include "EventSearchDlg.h"
#include "FakeNetSDK.h"
#include "FakeWindowTimers.h"
#include "LayoutCheck.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTabBar>

#include <cstdio>
#include <memory>

namespace {

void Shoot(QWidget& widget, const QString& name)
{
    testsupport::SaveShot(widget, QStringLiteral("layout-yarlow-") + name + QStringLiteral(".png"));
}

TEST(YarlowLayout, EveryWindowAndPageFits)
{
    CFakeTimerHub timers;
    CFakeNetInstaller installer;
    testsupport::CLayoutCheck check;
    const QRect screen(0, 0, 1024, 768);
    {
        CEventSearchDlg window(ParseClientCommandLine(""));
        std::vector<std::string> messages;
        window.Hooks().messageBox = [&](const std::string& text) { messages.push_back(text); };
        window.OnInitDialog();
        window.move(0, 0);
        window.show();
        for (int tab = 0; tab < window.Tabs()->count(); ++tab) {
            window.Tabs()->setCurrentIndex(tab);
            QApplication::processEvents();
            check.Check(&window, QStringLiteral("main-tab%1").arg(tab), screen);
            check.CheckDropLists(&window, QStringLiteral("main-tab%1").arg(tab), screen);
            Shoot(window, QStringLiteral("tab%1").arg(tab));
        }
    }
    {
        auto about = CEventSearchDlg::MakeAboutBox(nullptr);
        about->show();
        check.Check(about.get(), QStringLiteral("about"));
    }
    std::printf("layout check: %d windows looked at, %zu faults\n", check.WindowCount(), check.Faults().size());
    EXPECT_TRUE(check.Faults().empty()) << qPrintable(check.Report());
}

} // namespace
