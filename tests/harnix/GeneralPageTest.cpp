// The general page as a person uses it: the combos' index rules, the cut
// name and location, the burner radios, the switches enabling their popup
// buttons, the popups opening on their records, and Apply, OK and Cancel with
// the settings file and the change log read back.

#include "GeneralPage.h"
#include "AutoStartValues.h"
#include "Registry.h"
#include "SettingUtility.h"
#include "AudioInputDlg.h"
#include "DiskWarnActionDlg.h"
#include "DiskWarningDlg.h"
#include "EventActionDlg.h"
#include "LogStorageDlg.h"
#include "MailSettingsDlg.h"
#include "RelayScheduleDlg.h"
#include "SettingsBackupDlg.h"
#include "HarnixTestSupport.h"
#include "Profile.h"
#include "SettingApp.h"
#include "ShutdownScheduleDlg.h"
#include "SkinButton.h"
#include "SkinCombo.h"
#include "SystemSetup.h"
#include "TempRoot.h"
#include "Vinchar.h"
#include "settinglog/SettingLogRecord.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

constexpr const char* kFile = "C:\\WINDOWS\\cressikcam.dat";

std::string Ini(const char* key)
{
    char value[300] = {};
    win::GetPrivateProfileStringA("SYSTEM", key, "<none>", value, sizeof(value), kFile);
    return value;
}

void SetIni(const char* key, const char* value)
{
    win::WritePrivateProfileStringA("SYSTEM", key, value, kFile);
}

std::string Text(int id)
{
    return Vinchar_GetText(id, VINCHAR_SET_MAIN);
}

class GeneralPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        SetIni("BD_CHANNEL", "16");
        theApp.m_nChannelCount = 16;
        theApp.m_strUser = "operator";
        // Registry writes are checked elsewhere; these cases keep the box clear.
        SetIni("AUTOSTART", "0");
    }
    void TearDown() override { harnixtest::ResetApp(); }

    static void Open(CGeneralPage& page)
    {
        page.OnInitDialog();
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    static void Click(CGeneralPage& page, int id)
    {
        QWidget* control = GetDlgItem(&page, id);
        ASSERT_NE(control, nullptr) << id;
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    }
    static void Pick(CGeneralPage& page, int id, int index)
    {
        CSkinCombo* combo = page.Combo(id);
        ASSERT_NE(combo, nullptr) << id;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    static int Selected(CGeneralPage& page, int id) { return page.Combo(id)->GetCurSel(); }
    static bool Enabled(CGeneralPage& page, int id) { return GetDlgItem(&page, id)->isEnabled(); }
    static bool Checked(CGeneralPage& page, int id) { return page.Button(id)->GetCheck() == BST_CHECKED; }
};

TEST_F(GeneralPage, CombosFollowTheirIndexRules)
{
    SetIni("OutCCTVInterval", "2500");
    SetIni("SCR_AutoChange", "2500");
    SetIni("Logoff_time", "15");
    SetIni("EnableSplits", "1,4,6,9,10,16,33");
    SetIni("INIT_SCR", "33");
    CGeneralPage page;
    Open(page);
    CSkinCombo* split = page.Combo(CGeneralPage::kSplit);
    ASSERT_EQ(split->GetCount(), 6) << "33 is past the largest split of 16 channels";
    EXPECT_EQ(split->GetLBText(5), "16 " + Text(59));
    EXPECT_EQ(Selected(page, CGeneralPage::kSplit), -1);
    EXPECT_EQ(Selected(page, CGeneralPage::kOutInterval), 2) << "entry 3";
    EXPECT_EQ(Selected(page, CGeneralPage::kAutoChange), 1) << "entry 2";
    EXPECT_EQ(Selected(page, CGeneralPage::kLogoff), 1) << "15 shows 10";
    Pick(page, CGeneralPage::kOutInterval, 2);
    Pick(page, CGeneralPage::kAutoChange, 1);
    Click(page, 1202);
    EXPECT_EQ(Ini("OutCCTVInterval"), "3000");
    EXPECT_EQ(Ini("SCR_AutoChange"), "2000");
    EXPECT_EQ(Ini("Logoff_time"), "15") << "saved back as loaded";
    EXPECT_EQ(Ini("INIT_SCR"), "33");
}

TEST_F(GeneralPage, OutOfListValuesSelectNothingAndStay)
{
    SetIni("Logoff_time", "75");
    SetIni("SCR_AutoChange", "500");
    SetIni("OutCCTVInterval", "500");
    CGeneralPage page;
    Open(page);
    EXPECT_EQ(Selected(page, CGeneralPage::kLogoff), -1);
    EXPECT_EQ(Selected(page, CGeneralPage::kAutoChange), -1);
    EXPECT_EQ(Selected(page, CGeneralPage::kOutInterval), 0) << "below 1000 shows entry 1";
    Click(page, CGeneralPage::kApply);
    EXPECT_EQ(Ini("Logoff_time"), "75");
    EXPECT_EQ(Ini("SCR_AutoChange"), "500");
    EXPECT_EQ(Ini("OutCCTVInterval"), "500");
}

TEST_F(GeneralPage, LongNameAndLocationAreCutWhileOpening)
{
    SetIni("DVR_NAME", std::string(49, 'n').c_str());
    SetIni("DVR_Location", std::string(47, 'l').c_str());
    harnixtest::CModalDriver driver;
    CGeneralPage page;
    Open(page);
    EXPECT_EQ(std::string(page.System()->szName), std::string(48, 'n'));
    EXPECT_EQ(std::string(page.System()->szLocation), std::string(46, 'l'));
    const std::vector<std::string> messages = driver.MessageTexts();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], Text(761));
    EXPECT_NE(messages[1].find("46"), std::string::npos) << messages[1];
}

TEST_F(GeneralPage, SwitchesEnableTheirButtonsAndStoreAtOnce)
{
    const struct {
        int box, button;
    } cases[] = {{4032, 4044}, {4033, 4043}, {4034, 4042}, {4035, 4041}, {4011, 4012}, {4056, 4055}, {4122, 4013}};
    CGeneralPage page;
    Open(page);
    for (const auto& c : cases) {
        EXPECT_FALSE(Enabled(page, c.button)) << c.box;
        Click(page, c.box);
        EXPECT_TRUE(Enabled(page, c.button)) << c.box;
    }
    EXPECT_EQ(page.System()->nAutoShutDown, 1);
    EXPECT_EQ(page.Sound()->nUse, 1);
    EXPECT_EQ(page.System()->nUseScheduleRelay, 1);
    harnixtest::SaveScreenshot(page, "page-general.png");
    Click(page, 4032);
    EXPECT_FALSE(Enabled(page, 4044));
    EXPECT_EQ(page.System()->nAutoShutDown, 0);
}

TEST_F(GeneralPage, BurnerRadiosAndTheMissingProgram)
{
    SetIni("CDBURN_XP_USE", "0");
    SetIni("CDBURN", "");
    harnixtest::CModalDriver driver;
    CGeneralPage page;
    Open(page);
    EXPECT_TRUE(Checked(page, CGeneralPage::kBurnOutside));
    EXPECT_TRUE(Enabled(page, CGeneralPage::kBrowseBurner));
    Click(page, CGeneralPage::kBurnOutside);
    EXPECT_TRUE(Checked(page, CGeneralPage::kBurnOutside)) << "the checked radio stays checked";
    EXPECT_FALSE(page.OnApply()) << "no program chosen";
    ASSERT_EQ(driver.MessageTexts().size(), 1u);
    EXPECT_EQ(driver.MessageTexts()[0], Text(768));
    EXPECT_FALSE(page.IsApplied());
    Click(page, CGeneralPage::kBurnSystem);
    EXPECT_TRUE(Checked(page, CGeneralPage::kBurnSystem));
    EXPECT_FALSE(Checked(page, CGeneralPage::kBurnOutside));
    EXPECT_FALSE(Enabled(page, CGeneralPage::kBrowseBurner));
    EXPECT_TRUE(page.OnApply());
    EXPECT_EQ(Ini("CDBURN_XP_USE"), "1");
}

TEST_F(GeneralPage, RemoteModeDisablesBurnerAndAutoStart)
{
    theApp.m_nStartMode = START_MODE_REMOTE;
    CGeneralPage page;
    Open(page);
    for (int id : {CGeneralPage::kBurnOutside, CGeneralPage::kBurnSystem, CGeneralPage::kBrowseBurner,
                   CGeneralPage::kAutoStart})
        EXPECT_FALSE(Enabled(page, id)) << id;
}

TEST_F(GeneralPage, RemoteModeLeavesTheRegistryAlone)
{
    SetIni("AUTOSTART", "1");
    theApp.m_nStartMode = START_MODE_REMOTE;
    CGeneralPage page;
    Open(page);
    page.System()->nAutoStart = 1;
    EXPECT_TRUE(page.OnApply());
    win::HKEY key = 0;
    EXPECT_NE(win::RegOpenKeyExA(win::HKEY_CURRENT_USER, autostart::kRunKey, 0, win::KEY_READ, &key),
              win::ERROR_SUCCESS)
        << "no Run key was made";
    if (key)
        win::RegCloseKey(key);
}

TEST_F(GeneralPage, PopupsOpenOnThePageRecords)
{
    SetIni("AutoShutDown", "1");
    SetIni("Startup_Event", "1");
    harnixtest::CModalDriver driver;
    bool shutdownSeen = false;
    bool eventSeen = false;
    driver.Then<CShutdownScheduleDlg>([&](QWidget* w) {
        shutdownSeen = true;
        QWidget* box = GetDlgItem(w, 9107);  // day 2
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QWidget* ok = GetDlgItem(w, 9101);
        QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    });
    driver.Then<CEventActionDlg>([&](QWidget* w) {
        eventSeen = true;
        static_cast<CEventActionDlg*>(w)->EndDialog(win::IDCANCEL);
    });
    CGeneralPage page;
    Open(page);
    Click(page, 4044);
    Click(page, 4012);
    EXPECT_TRUE(shutdownSeen);
    EXPECT_TRUE(eventSeen);
    EXPECT_EQ(page.System()->shutdown[1].nDay, 2) << "edited in place";
    Click(page, 1202);
    EXPECT_EQ(Ini("AutoShutDown_Time").substr(0, 2), "2,");
}

TEST_F(GeneralPage, EveryPopupOpensFromItsButton)
{
    for (const char* key : {"SoundUse", "UseEmail", "DiskWarning_Use", "DiskError", "USE_SCHRELAY"})
        SetIni(key, "1");
    win::WritePrivateProfileStringA("SOUND", "SoundUse", "1", kFile);
    harnixtest::CModalDriver driver;
    std::vector<std::string> opened;
    auto close = [&opened](const char* name) {
        return [&opened, name](QWidget* w) {
            opened.push_back(name);
            static_cast<CSkinDialog*>(w)->EndDialog(win::IDCANCEL);
        };
    };
    driver.Then<CDiskWarningDlg>(close("disk warning"));
    driver.Then<CMailSettingsDlg>(close("mail"));
    driver.Then<CAudioInputDlg>(close("audio"));
    driver.Then<CLogStorageDlg>(close("log storage"));
    driver.Then<CDiskWarnActionDlg>(close("disk error"));
    driver.Then<CSettingsBackupDlg>(close("settings backup"));
    driver.Then<CRelayScheduleDlg>(close("relay"));
    CGeneralPage page;
    Open(page);
    for (int id : {4041, 4042, 4043, 4047, 4055, 4081, 4013})
        Click(page, id);
    EXPECT_TRUE(driver.AllStepsDone());
    EXPECT_EQ(opened, (std::vector<std::string>{"disk warning", "mail", "audio", "log storage", "disk error",
                                                "settings backup", "relay"}));
    EXPECT_TRUE(page.isVisible()) << "a backup dialog closed without a restore leaves the page open";
}

TEST_F(GeneralPage, CancelAfterApplyLogsWhatApplySaved)
{
    SetIni("UseEmail", "0");
    CGeneralPage page;
    Open(page);
    Click(page, 4034);  // e-mail on
    Click(page, CGeneralPage::kApply);
    Click(page, 4014);  // remote network on, then dropped by the close button
    Click(page, 1201);
    EXPECT_EQ(Ini("UseEmail"), "1");
    EXPECT_EQ(Ini("RemoteNetUse"), "0");
    const std::vector<tagSETTINGLOG> log = harnixtest::ReadChangeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].nKind, LOG_KIND_GENERAL);
    EXPECT_STREQ(log[0].szText, "operator, X, X, X, X, X, X, X, O, X");
}

TEST_F(GeneralPage, OkLogsTheValuesInMemory)
{
    CGeneralPage page;
    Open(page);
    Click(page, 4034);
    Click(page, 4017);
    Click(page, 1202);
    const std::vector<tagSETTINGLOG> log = harnixtest::ReadChangeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_STREQ(log[0].szText, "operator, X, O, X, X, X, X, X, O, X");
    EXPECT_EQ(Ini("LogOption"), "1,0,0,0,0,0,0") << "box 4017 sets the text's first position";
}

TEST_F(GeneralPage, AutomaticStartFollowsTheBoxOnApply)
{
    auto runValue = []() -> std::string {
        char value[600] = {};
        win::DWORD size = sizeof(value);
        win::HKEY key = 0;
        if (win::RegOpenKeyExA(win::HKEY_CURRENT_USER, autostart::kRunKey, 0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
            return "<no key>";
        const win::LONG result = win::RegQueryValueExA(key, autostart::kRunValue, nullptr, nullptr,
                                                       reinterpret_cast<win::BYTE*>(value), &size);
        win::RegCloseKey(key);
        return result == win::ERROR_SUCCESS ? std::string(value) : "<none>";
    };
    SetModulePathForTesting((testsupport::Root() + "/Rec/harnix").c_str());
    CGeneralPage page;
    Open(page);
    Click(page, CGeneralPage::kAutoStart);
    Click(page, CGeneralPage::kApply);
    EXPECT_EQ(runValue(), autostart::RunCommand(GetModuleFileString()));
    EXPECT_EQ(Ini("AUTOSTART"), "1");
    Click(page, CGeneralPage::kAutoStart);
    Click(page, CGeneralPage::kApply);
    EXPECT_EQ(runValue(), "<none>");
    SetModulePathForTesting(nullptr);
}

} // namespace
