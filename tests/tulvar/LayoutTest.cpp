// The live-view client's windows, panels and setup pages with the default
// skin, looked over as a person would: controls inside their windows, nothing
// drawn over another, texts that fit.

#include "LayoutCheck.h"
#include "LiveWindowFixture.h"
#include "window/LoginDlg.h"
#include "window/SetupDlg.h"
#include "window/SiteChooserDlg.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

class TulvarLayout : public CLiveWindowFixture {
protected:
    void Look(QWidget& window, const QString& name, const QRect& bounds = QRect())
    {
        window.show();
        QApplication::processEvents();
        m_check.Check(&window, name, bounds);
        m_check.CheckDropLists(&window, name, bounds.isEmpty() ? QRect(0, 0, 1024, 768) : bounds);
        SaveScreenshot(&window, QStringLiteral("layout-") + name);
    }

    testsupport::CLayoutCheck m_check;
};

TEST_F(TulvarLayout, EveryWindowPanelAndPageFits)
{
    // A recorder that is not there: the window still shows all it has.
    Open(1);
    m_window->move(0, 0);
    const QRect screen(0, 0, 1024, 768);
    Look(*m_window, QStringLiteral("main"), screen);
    for (int panel : {1, 2, 3, 4}) {
        m_window->ShowPanel(panel);
        Look(*m_window, QStringLiteral("main-panel%1").arg(panel), screen);
    }
    m_window.reset();
    {
        CSetupDlg setup(0);
        // The setup window writes its page title in white on the grey
        // (129, 129, 129) that the live-view client's setup window has
        // always had; its other texts are checked as every window's.
        m_check.AllowPictureText(QStringLiteral("CSetupDlg"));
        for (int page : {0, 1, 2, 3, 4}) {
            if (!setup.Page(page))
                continue;
            setup.ShowPage(page);
            Look(setup, QStringLiteral("setup-page%1").arg(page));
        }
    }
    {
        SiteRecord site;
        std::strcpy(site.Key, "Yard");
        CSiteDlg dlg(nullptr, &site);
        Look(dlg, QStringLiteral("site"));
        std::int32_t values[7] = {3000, 3001, 8800, 3003, 3007, 0, 0};
        std::int32_t* ports[7];
        for (int i = 0; i < 7; ++i)
            ports[i] = &values[i];
        CPortsDlg portsDlg(nullptr, ports);
        Look(portsDlg, QStringLiteral("ports"));
    }
    {
        CLoginDlg login;
        Look(login, QStringLiteral("login"));
        CNewProfileDlg profile;
        Look(profile, QStringLiteral("new-profile"));
        CSiteChooserDlg chooser;
        Look(chooser, QStringLiteral("site-chooser"));
        CWaitBox wait;
        Look(wait, QStringLiteral("wait"));
    }
    std::printf("layout check: %d windows looked at, %zu faults\n", m_check.WindowCount(), m_check.Faults().size());
    EXPECT_TRUE(m_check.Faults().empty()) << qPrintable(m_check.Report());
}

} // namespace
