// Every window of the settings program core finds every skin item it asks
// for in the default skins: the skin library names each missing item on its
// debug channel, which this test listens to while it opens and paints them.

#include "AutoLogonDlg.h"
#include "ChannelSelectDlg.h"
#include "CmsServerListDlg.h"
#include "DiskWarnActionDlg.h"
#include "DiskWarningDlg.h"
#include "HarnixTestSupport.h"
#include "LogStorageDlg.h"
#include "MailSettingsDlg.h"
#include "PageTable.h"
#include "RelayScheduleDlg.h"
#include "RemoteNetworkDlg.h"
#include "SettingApp.h"
#include "SettingFrameDlg.h"
#include "SettingMenuDlg.h"
#include "SettingsBackupDlg.h"
#include "ShutdownScheduleDlg.h"
#include "SettingPage.h"
#include "StatusWnd.h"
#include "UserList.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLoggingCategory>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Replaces Qt's message handler with one that records the skin library's complaints, then opens
// and paints windows under each skin layout and expects the record to be empty. The handler is a
// plain function, so the record and its lock are globals, emptied before each test. A test sets up
// a program folder, loads its skin and only then creates windows. The last test removes an item on
// purpose, proving that an empty record means something.
std::mutex g_lock;
std::vector<std::string> g_missing;

// Keeps only messages of the skin category that say "not defined"; everything else is dropped, not
// passed on to the previous handler. The category is tested for null before it is compared. The
// lock is there because Qt may call a handler from any thread.
void CollectMissing(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && std::strcmp(context.category, "ostrel.skin") == 0 &&
        message.contains(QStringLiteral("not defined"))) {
        std::lock_guard lock(g_lock);
        g_missing.push_back(message.toStdString());
    }
}

class SkinItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        // Without this rule the debug messages could be filtered out before they reach the
        // handler, and the tests would pass without having heard anything.
        QLoggingCategory::setFilterRules(QStringLiteral("ostrel.skin.debug=true"));
        m_previous = qInstallMessageHandler(CollectMissing);
        g_missing.clear();
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        harnixtest::ResetApp();
    }

    static void OpenAndPaint(CSkinWindow& window)
    {
        window.OnInitDialog();
        // Rendering into a pixmap runs the paint code without showing the window, so items
        // requested only while painting are covered too.
        window.grab();
        window.DestroyWindow();
    }

    static void OpenEveryPage()
    {
        // The pages are created directly by kind, without a menu or frame around them; each is
        // destroyed before the next is made.
        for (int kind : {1, 2, 3, 4, 5, 6, 12}) {
            std::unique_ptr<CSettingPage> page(CreatePageOfKind(kind));
            ASSERT_NE(page, nullptr) << kind;
            OpenAndPaint(*page);
        }
    }

    QtMessageHandler m_previous = nullptr;
};

TEST_F(SkinItems, StandardLayoutWindowsFindTheirItems)
{
    harnixtest::CProgramFolder folder({}, "standard");
    ASSERT_EQ(theApp.LoadSkin(), 1);
    {
        CSettingMenuDlg window;
        OpenAndPaint(window);
    }
    OpenEveryPage();
    {
        CStatusWnd status;
        status.OnInitDialog();
        // Text is set before painting so that drawing it is part of the check.
        status.SetText("text");
        status.grab();
    }
    {
        // The results are declared before the picker, so they outlive the dialog that points to
        // them; there is one flag for each of the 32 channels.
        int flags[32] = {};
        int count = 0;
        CChannelSelectDlg picker;
        picker.SetChannelCount(32);
        picker.SetResult(&count, flags);
        OpenAndPaint(picker);
    }
    {
        tagDISKWARNSETUP record{};
        // Both disk warning dialogs point to this one action, which starts out empty.
        std::optional<tagEVENTACTION> action;
        CDiskWarningDlg warning;
        warning.SetRecord(&record, &action);
        OpenAndPaint(warning);
        int popup = 0, event = 0;
        CDiskWarnActionDlg reaction;
        reaction.SetRecord(&popup, &event, &action);
        OpenAndPaint(reaction);
    }
    {
        CSettingsBackupDlg backup;
        OpenAndPaint(backup);
        tagMAILSETUP mailRecord{};
        CMailSettingsDlg mail;
        mail.SetMailRecord(&mailRecord);
        OpenAndPaint(mail);
        // One zeroed record serves the remaining dialogs in this block, and must outlive them
        // because they are given its address.
        tagSYSTEMSETUP system{};
        CLogStorageDlg logs;
        logs.SetSystemRecord(&system);
        OpenAndPaint(logs);
        CShutdownScheduleDlg shutdown;
        shutdown.SetShutdownTimes(system.shutdown);
        OpenAndPaint(shutdown);
        // Set before the dialog is created, so that it opens with eight relays to show.
        theApp.m_nRelayCount = 8;
        CRelayScheduleDlg relays;
        relays.SetSystemRecord(&system);
        OpenAndPaint(relays);
        CAutoLogonDlg logon;
        logon.SetSystemRecord(&system);
        OpenAndPaint(logon);
        theApp.m_nCmsUse = 1;  // with the server-list button and its caption
        CRemoteNetworkDlg network;
        network.SetSystemRecord(&system);
        OpenAndPaint(network);
        CCmsServerListDlg servers;
        servers.SetSystemRecord(&system);
        OpenAndPaint(servers);
    }
    {
        // The login asks the skin for its window, fields, buttons and faces.
        const USERINFO admin = [] {
            USERINFO u{};
            std::strcpy(u.szName, "admin");
            std::strcpy(u.szPassword, "pw");
            return u;
        }();
        // A user is stored first so that the login has an account to ask for.
        ASSERT_EQ(userlist::WriteUsers(win::HKEY_CURRENT_USER, &admin, 1, 16), 1);
        harnixtest::CModalDriver driver;
        // Login blocks until its window closes, so the step that cancels it must be registered
        // beforehand. It waits for a window with a "password" field, then queues a click on
        // "cancel".
        driver.Then([](QWidget* w) { return w->findChild<QLineEdit*>("password") != nullptr; },
                    [](QWidget* login) { harnixtest::QueueClick(login->findChild<QWidget*>("cancel")); });
        EXPECT_EQ(theApp.Login(), 0);
        // A result of 0 alone would not prove that the login window appeared; the completed step
        // does.
        EXPECT_TRUE(driver.AllStepsDone());
    }
    std::lock_guard lock(g_lock);
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(g_missing.empty()) << g_missing.size() << " missing, the first: " << g_missing.front();
}

TEST_F(SkinItems, FramedLayoutWindowsFindTheirItems)
{
    harnixtest::CProgramFolder folder({}, "framed");
    ASSERT_EQ(theApp.LoadSkin(), 1);
    // Copied after LoadSkin, since the layout belongs to the skin just loaded, and before the
    // frame window is created.
    theApp.m_nFramedLayout = Vinchar_IsFramedLayout();
    {
        CSettingFrameDlg window;
        theApp.m_pMainWnd = &window;
        window.OnInitDialog();
        window.show();
        // Sends each command as a button click, so the frame handles all seven in turn before it
        // is painted once in its final state.
        for (int id : {2003, 2004, 2005, 2006, 2007, 2011, 2002})
            window.OnCommand(id, BN_CLICKED);
        window.grab();
        window.OnExit();
        // Cleared before the window goes out of scope, or the application would keep a pointer to
        // a destroyed object.
        theApp.m_pMainWnd = nullptr;
    }
    OpenEveryPage();
    std::lock_guard lock(g_lock);
    EXPECT_TRUE(g_missing.empty()) << g_missing.size() << " missing, the first: " << g_missing.front();
}

TEST_F(SkinItems, SinglePageSkinFindsItsItems)
{
    harnixtest::CProgramFolder folder({}, "single");
    ASSERT_EQ(theApp.LoadSkin(), 1);
    harnixtest::CModalDriver driver;
    // With this skin RunMainWindow opens a settings page directly and waits for it, so the driver
    // has to be ready to close it with IDCANCEL.
    driver.Then([](QWidget* w) { return dynamic_cast<CSettingPage*>(w) != nullptr; },
                [](QWidget* w) { dynamic_cast<CSettingPage*>(w)->EndDialog(win::IDCANCEL); });
    theApp.RunMainWindow();
    EXPECT_TRUE(driver.AllStepsDone());
    std::lock_guard lock(g_lock);
    EXPECT_TRUE(g_missing.empty()) << g_missing.size() << " missing, the first: " << g_missing.front();
}

TEST_F(SkinItems, TheListenerHearsAMissingItem)
{
    harnixtest::CProgramFolder folder({}, "standard", [](std::string& ini) {
        // Drop the exit button's item: the window then asks for it in vain.
        const std::string section = "[S1.2010]";
        const std::size_t at = ini.find(section);
        ASSERT_NE(at, std::string::npos);
        // Renaming the section is enough to make item 2010 undefined while the rest of the skin
        // stays intact. The assertion before it matters: replace would throw if the section had
        // not been found.
        ini.replace(at, section.size(), "[S1.2999]");
    });
    ASSERT_EQ(theApp.LoadSkin(), 1);
    CSettingMenuDlg window;
    OpenAndPaint(window);
    std::lock_guard lock(g_lock);
    // Must be fatal, because the next line reads the first entry.
    ASSERT_FALSE(g_missing.empty());
    EXPECT_NE(g_missing.front().find("2010"), std::string::npos) << g_missing.front();
}

} // namespace
