// Every window, page, section and pop-up of the settings program, opened with
// the default skins and looked over as a person would: controls inside their
// windows and frames, no two drawn over each other, every text fits. One test
// (one process) opens them all, so the look stays cheap in CI.

#include "AudioInputDlg.h"
#include "AutoLogonDlg.h"
#include "CameraSourceDlgs.h"
#include "ChannelSelectDlg.h"
#include "CmsServerListDlg.h"
#include "DiskWarnActionDlg.h"
#include "DiskWarningDlg.h"
#include "EventActionDlg.h"
#include "HarnixTestSupport.h"
#include "HolidayDlg.h"
#include "LayoutCheck.h"
#include "LogStorageDlg.h"
#include "MailSettingsDlg.h"
#include "PageTable.h"
#include "ParseOptionsDlg.h"
#include "ParseRuleEditDlg.h"
#include "ParseRuleListDlg.h"
#include "ParseRules.h"
#include "PtzSetupDlg.h"
#include "PtzTourDlg.h"
#include "RelayScheduleDlg.h"
#include "RemoteNetworkDlg.h"
#include "SettingApp.h"
#include "SettingFrameDlg.h"
#include "SettingMenuDlg.h"
#include "SettingPage.h"
#include "SettingsBackupDlg.h"
#include "SkinHeaderCtrl.h"
#include "SkinWindowBase.h"
#include "ShutdownScheduleDlg.h"
#include "StatusWnd.h"
#include "TextCapturePage.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

namespace {

// The standard main window's size: every page and pop-up opens over it.
const QRect kMainWindow(0, 0, 1024, 768);

class HarnixLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        theApp.m_nChannelCount = 16;
        theApp.m_nRelayCount = 8;
        theApp.m_nCmsUse = 1;
        theApp.m_nStartMode = START_MODE_MANUAL;
        CTextCapturePage::SetPortListerForTesting([](std::vector<tagSERIALPORTINFO>&) {});
        // A list's horizontal bar runs one pixel under the corner box beside
        // it, as the list control lays its pieces out.
        m_check.AllowOverlap(QStringLiteral("*"), QStringLiteral("CSkinScrollBar"), QStringLiteral("CSkinCorner"));
        // A control made from a skin item writes in the item's font; without
        // one it falls back on the window's font, which is sized for no
        // control in particular.
        m_check.SetFontRule([](const QWidget* control, const QString&, const QFont&) {
            const int id = GetDlgCtrlID(control);
            if (id <= 0 || id == 0xFFFF)
                return QString();
            bool item = false;
            for (int set : {0, 1})
                if (Vinchar_HasItem(id, set)) {
                    item = true;
                    if (Vinchar_HasItemFont(id, set))
                        return QString();
                }
            return item ? QStringLiteral("writes in the window's font: its skin item names none") : QString();
        });
    }
    void TearDown() override
    {
        CTextCapturePage::SetPortListerForTesting({});
        harnixtest::ResetApp();
    }

    // A list's column titles are drawn through a memory picture, out of the
    // layout check's sight: each must fit its column, unshortened.
    void CheckTitles(QWidget& window, const QString& name)
    {
        for (CSkinHeaderCtrl* header : window.findChildren<CSkinHeaderCtrl*>()) {
            if (!header->isVisibleTo(&window) || !header->model())
                continue;
            const QFontMetrics metrics(header->TitleFont());
            for (int column = 0; column < header->count(); ++column) {
                const QString title = header->model()->headerData(column, header->orientation()).toString();
                // The title's box is two pixels in from each side of its column.
                if (!header->isSectionHidden(column) && metrics.horizontalAdvance(title) > header->sectionSize(column) - 4)
                    m_faults << QStringLiteral("%1: %2 column %3: title \"%4\" (%5 px) is shortened to fit %6 px")
                                    .arg(name, testsupport::CLayoutCheck::ControlName(header->parentWidget()))
                                    .arg(column)
                                    .arg(title)
                                    .arg(metrics.horizontalAdvance(title))
                                    .arg(header->sectionSize(column) - 4);
            }
        }
    }
    // Looks at a window already open and shown; saves what it shows.
    void Look(QWidget& window, const QString& name, bool dropLists = true)
    {
        window.show();
        m_check.Check(&window, name);
        CheckTitles(window, name);
        if (dropLists)
            m_check.CheckDropLists(&window, name, kMainWindow);
        harnixtest::SaveScreenshot(window, qPrintable(QStringLiteral("layout-harnix-%1.png").arg(name)));
    }
    // A page's controls lie in its title bar, its work area or its button
    // bar, never across the edge of one (the work area's tabs may hang on
    // the title bar's line).
    void LookAtPage(CSettingPage& page, const QString& name)
    {
        Look(page, name);
        const int w = page.width(), h = page.height();
        m_check.CheckInside(&page, name, {QRect(0, 0, w, 56), QRect(0, 48, w, h - 48 - 56), QRect(0, h - 56, w, 56)});
    }
    // Opens a skinned window without its modal loop, centred over the main
    // window as a dialog opens over its owner, looks, closes.
    void Open(CSkinWindow& window, const QString& name)
    {
        window.OnInitDialog();
        window.move(kMainWindow.center() - window.rect().center());
        Look(window, name);
        if (window.width() > kMainWindow.width() || window.height() > kMainWindow.height())
            m_faults << QStringLiteral("%1: window %2x%3 larger than the main window")
                            .arg(name)
                            .arg(window.width())
                            .arg(window.height());
        window.DestroyWindow();
    }

    testsupport::CLayoutCheck m_check;
    QStringList m_faults;
    // Answers the message boxes some windows raise as they open (a picture
    // section without a capture board says so).
    harnixtest::CModalDriver m_driver;
};

TEST_F(HarnixLayout, EveryWindowOfTheSettingsProgramFits)
{
    harnixtest::CProgramFolder folder({}, "standard");
    ASSERT_EQ(theApp.LoadSkin(), 1);
    {
        CSettingMenuDlg window;
        window.OnInitDialog();
        Look(window, QStringLiteral("main-standard"));
        window.DestroyWindow();
    }
    for (int kind : {1, 2, 3, 4, 5, 6, 12}) {
        std::unique_ptr<CSettingPage> page(CreatePageOfKind(kind));
        ASSERT_NE(page, nullptr) << kind;
        page->OnInitDialog();
        LookAtPage(*page, QStringLiteral("page%1").arg(kind));
        if (kind == 3)
            for (int section : {5002, 5003, 5001}) {
                page->OnCommand(section, BN_CLICKED);
                LookAtPage(*page, QStringLiteral("page3-section%1").arg(section));
            }
        if (auto* text = dynamic_cast<CTextCapturePage*>(page.get())) {
            for (int section = 1; section <= 6; ++section) {
                text->OnSection(section);
                LookAtPage(*page, QStringLiteral("page12-section%1").arg(section));
                // The sources section shows the settings of the source chosen
                // in its tree: a port, a network source, a camera's overlay.
                for (QTreeWidget* tree : page->findChildren<QTreeWidget*>()) {
                    if (!tree->isVisibleTo(page.get()))
                        continue;
                    // Each kind of source once: a root and its first child.
                    for (int root = 0; root < tree->topLevelItemCount(); ++root)
                        for (QTreeWidgetItem* item : {tree->topLevelItem(root), tree->topLevelItem(root)->child(0)})
                            if (item) {
                                tree->setCurrentItem(item);
                                LookAtPage(*page, QStringLiteral("page12-section%1-source%2-%3")
                                                      .arg(section)
                                                      .arg(root)
                                                      .arg(item == tree->topLevelItem(root) ? 0 : 1));
                            }
                }
            }
            char name[CParseOptionsDlg::kNameBufferSize] = "Till";
            CParseOptionsDlg options;
            options.SetNameBuffer(name);
            options.SetRovennaExt(&text->Rovenna());
            options.SetDeviceIndex(1);
            Open(options, QStringLiteral("parse-options"));
            for (int type : {1, 6, 7}) {
                CParseRuleEditDlg edit;
                edit.SetRule(type, tagPARSERULE{});
                Open(edit, QStringLiteral("parse-rule-edit%1").arg(type));
            }
            // Every rule type, each under the title the page gives it: a
            // title's descenders must clear the list below it.
            for (int type = 1; type <= 8; ++type) {
                CParseRuleListDlg rules;
                rules.SetRuleSection(&text->Rovenna(), 1, type, kRuleTypeNames[type]);
                Open(rules, QStringLiteral("parse-rules%1").arg(type));
            }
        }
        page->DestroyWindow();
    }
    {
        CStatusWnd status;
        status.OnInitDialog();
        status.SetText(Vinchar_GetText(582, VINCHAR_SET_MAIN));
        Look(status, QStringLiteral("status"));
        status.DestroyWindow();
    }
    {
        for (int channels : {4, 16, 32}) {
            int flags[32] = {};
            int count = 0;
            CChannelSelectDlg picker;
            picker.SetChannelCount(channels);
            picker.SetResult(&count, flags);
            Open(picker, QStringLiteral("channel-select%1").arg(channels));
        }
    }
    tagSYSTEMSETUP system{};
    {
        tagDISKWARNSETUP record{};
        std::optional<tagEVENTACTION> action;
        CDiskWarningDlg warning;
        warning.SetRecord(&record, &action);
        Open(warning, QStringLiteral("disk-warning"));
        int popup = 0, event = 0;
        CDiskWarnActionDlg reaction;
        reaction.SetRecord(&popup, &event, &action);
        Open(reaction, QStringLiteral("disk-warning-action"));
    }
    {
        CSettingsBackupDlg backup;
        Open(backup, QStringLiteral("settings-backup"));
        tagMAILSETUP mailRecord{};
        CMailSettingsDlg mail;
        mail.SetMailRecord(&mailRecord);
        Open(mail, QStringLiteral("mail"));
        CLogStorageDlg logs;
        logs.SetSystemRecord(&system);
        Open(logs, QStringLiteral("log-storage"));
        CShutdownScheduleDlg shutdown;
        shutdown.SetShutdownTimes(system.shutdown);
        Open(shutdown, QStringLiteral("shutdown"));
        CRelayScheduleDlg relays;
        relays.SetSystemRecord(&system);
        Open(relays, QStringLiteral("relay-schedule"));
        CAutoLogonDlg logon;
        logon.SetSystemRecord(&system);
        Open(logon, QStringLiteral("auto-logon"));
        CRemoteNetworkDlg network;
        network.SetSystemRecord(&system);
        Open(network, QStringLiteral("remote-network"));
        CCmsServerListDlg servers;
        servers.SetSystemRecord(&system);
        Open(servers, QStringLiteral("cms-servers"));
    }
    {
        tagCAMERASETUP camera{};
        CHolidayDlg holidays;
        holidays.SetCameraRecord(&camera);
        Open(holidays, QStringLiteral("holidays"));
        tagEVENTACTION action{};
        for (int mode = 1; mode <= 5; ++mode) {
            CEventActionDlg dialog;
            dialog.SetRelayCount(8);
            dialog.SetMode(mode);
            dialog.SetHasCamera(1);
            dialog.SetMailEnabled(1);
            dialog.SetAction(&action);
            dialog.OnInitDialog();
            dialog.move(kMainWindow.center() - dialog.rect().center());
            for (int tab = 0; tab < 5; ++tab) {
                dialog.OnCommand(CEventActionDlg::kFirstTab + tab, BN_CLICKED);
                Look(dialog, QStringLiteral("event-action-mode%1-tab%2").arg(mode).arg(tab));
            }
            dialog.DestroyWindow();
        }
        tagPTZSETUP ptz{};
        CPtzSetupDlg setup;
        setup.SetCamera(&ptz, 0, 0);
        Open(setup, QStringLiteral("ptz-setup"));
        CPtzTourDlg tour;
        tour.SetCamera(0);
        tour.move(kMainWindow.center() - tour.rect().center());
        Look(tour, QStringLiteral("ptz-tour"));
        tagAUDIOINPUT audio{};
        int audioCount = 0, first = 0, second = 0;
        CAudioInputDlg input;
        input.SetAudioSettings(&audio);
        input.SetDeviceSelection(&audioCount, &first, &second);
        Open(input, QStringLiteral("audio-input"));
        tagCAMERASETUP fileCamera{};
        CCameraFileSourceDlg fileSource;
        fileSource.SetOptions(16, START_MODE_MANUAL);
        fileSource.SetCameraRecord(&fileCamera);
        Open(fileSource, QStringLiteral("camera-file-source"));
        tagCAMERASETUP netCamera{};
        CNetworkSourceDlg netSource;
        netSource.SetOptions(16, START_MODE_MANUAL, 1);
        netSource.SetCameraRecord(&netCamera);
        Open(netSource, QStringLiteral("camera-network-source"));
    }
    {
        // The framed layout: the main window with each section's page in it
        // (the single-page layout shows the standard pages looked at above).
        harnixtest::ResetApp();
        harnixtest::CProgramFolder framed({}, "framed");
        ASSERT_EQ(theApp.LoadSkin(), 1);
        theApp.m_nFramedLayout = Vinchar_IsFramedLayout();
        ASSERT_NE(theApp.m_nFramedLayout, 0);
        CSettingFrameDlg window;
        theApp.m_pMainWnd = &window;
        window.OnInitDialog();
        for (int id : {2002, 2003, 2004, 2005, 2006, 2007, 2011}) {
            window.OnCommand(id, BN_CLICKED);
            QCoreApplication::processEvents();
            Look(window, QStringLiteral("main-framed-%1").arg(id), false);
            if (CSettingPage* page = window.GetCurrentPage())
                LookAtPage(*page, QStringLiteral("main-framed-page-%1").arg(id));
        }
        window.OnExit();
        theApp.m_pMainWnd = nullptr;
    }

    std::printf("layout check: %d windows looked at, %zu faults\n", m_check.WindowCount(),
                m_check.Faults().size() + static_cast<std::size_t>(m_faults.size()));
    EXPECT_TRUE(m_check.Faults().empty() && m_faults.isEmpty()) << qPrintable(m_check.Report()) << '\n'
                                                               << qPrintable(m_faults.join(u'\n'));
}

} // namespace
