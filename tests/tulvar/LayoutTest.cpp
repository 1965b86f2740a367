// The live-view client's windows, panels and setup pages with the default
// skin, looked over as a person would: controls inside their windows, nothing
// drawn over another, texts that fit.

#include "LayoutCheck.h"
#include "LiveWindowFixture.h"
#include "window/LoginDlg.h"
#include "window/SetupDlg.h"
#include "window/SiteChooserDlg.h"

#include "profile/ProfileStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QHeaderView>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTableWidget>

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

// The colour most of a picture shows: the panel a window's controls lie on.
QRgb MostColour(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb most = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    return most;
}

// The box or circle of a check box or radio button as its window shows it.
QImage Indicator(QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    const QRect box = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
    QWidget* window = button->window();
    const QImage shot = window->grab().toImage();
    return shot.copy(QRect(button->mapTo(window, box.topLeft()), box.size()));
}

// How far the indicator's most distinct pixel stands out from the panel.
double StandsOut(const QImage& indicator, QRgb panel)
{
    double best = 1;
    for (int y = 0; y < indicator.height(); ++y)
        for (int x = 0; x < indicator.width(); ++x)
            best = std::max(best, testsupport::ContrastRatio(indicator.pixel(x, y), panel));
    return best;
}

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

// Config on a stored profile with one site: the site row reads on the dark
// panel, the list header has no light block beside its columns, and each
// check box and radio button shows its box or circle ticked and unticked.
TEST_F(TulvarLayout, ConfigurationShowsEveryControlInBothStatesAndEveryTextReads)
{
    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Demo", "pw"), 0);
    SiteRecord site;
    std::strcpy(site.Key, "Demo recorder");
    std::strcpy(site.Address, "127.0.0.1");
    site.Port1 = 3000;
    ASSERT_EQ(CProfileStore::SaveSites(0, 1, &site), 1);
    ASSERT_EQ(CProfileStore::SavePositions(0, 0, "Demo recorder", 0, nullptr), 1);
    CSetupDlg setup(0);
    m_check.AllowPictureText(QStringLiteral("CSetupDlg")); // the grey title bar, as in every setup window
    setup.ShowPage(1);
    Look(setup, QStringLiteral("config-sites"));
    const QRgb panel = MostColour(setup.grab().toImage());

    auto* sites = setup.Page(1)->findChild<QTableWidget*>();
    ASSERT_NE(sites, nullptr);
    ASSERT_EQ(sites->rowCount(), 1);
    QHeaderView* header = sites->horizontalHeader();
    const int end = header->sectionViewportPosition(2) + header->sectionSize(2);
    if (end < header->width() - 2) {
        const QImage beside = header->grab().toImage().copy(QRect(end + 1, 1, header->width() - end - 2,
                                                                  header->height() - 2));
        EXPECT_LT(qGray(MostColour(beside)), 96) << "the header beside its columns is a light block";
    }

    // Unticked first, then ticked: both must show.
    struct tagBOX {
        int page;
        QAbstractButton* button;
    };
    std::vector<tagBOX> boxes = {{2, setup.Page(2)->findChild<QCheckBox*>()},
                                 {3, setup.Page(3)->findChild<QCheckBox*>()}};
    for (QRadioButton* radio : setup.Page(0)->findChildren<QRadioButton*>())
        boxes.push_back({0, radio});
    ASSERT_EQ(boxes.size(), 4u);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        QAbstractButton* button = boxes[i].button;
        ASSERT_NE(button, nullptr);
        SCOPED_TRACE(button->text().toStdString());
        setup.ShowPage(boxes[i].page);
        QApplication::processEvents();
        std::vector<QImage> faces;
        for (bool ticked : {false, true}) {
            // A radio button is unticked here without ticking its partner.
            button->setAutoExclusive(ticked);
            button->setChecked(ticked);
            QApplication::processEvents();
            faces.push_back(Indicator(button));
            EXPECT_GE(StandsOut(faces.back(), panel), 3.0)
                << (ticked ? "ticked" : "unticked") << ", it does not show on the panel";
        }
        SaveScreenshot(faces[0].scaled(faces[0].size() * 4), QStringLiteral("config-box%1-unticked").arg(i));
        SaveScreenshot(faces[1].scaled(faces[1].size() * 4), QStringLiteral("config-box%1-ticked").arg(i));
        EXPECT_NE(faces[0], faces[1]) << "ticked and unticked look the same";
    }
    Look(setup, QStringLiteral("config-positions"));
    setup.ShowPage(2);
    Look(setup, QStringLiteral("config-storage"));
    EXPECT_TRUE(m_check.Faults().empty()) << qPrintable(m_check.Report());
}

} // namespace
