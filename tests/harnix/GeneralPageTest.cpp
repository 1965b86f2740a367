// The general page as a person uses it: the combos' index rules, the cut
// name and location, the burner radios, the switches enabling their popup
// buttons, the popups opening on their records, and Apply, OK and Cancel with
// the settings file and the change log read back.

#include "GeneralPage.h"
#include "AutoStartValues.h"
#include "AccountFiles.h"
#include "AutoLogonDlg.h"
#include "CmsServerListDlg.h"
#include "RemoteNetworkDlg.h"
#include "SkinEdit.h"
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

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

namespace {

// Seeds the settings file, opens the general page on it, works the controls and reads back the
// page's records, the file, the registry and the change log. Keys must be written before the page
// is made, because later changes to the file would not reach the controls. Switches and texts
// change the page's records at once; button 1202 (OK) and Apply carry them to the file, and button
// 1201 drops what was not applied. Message boxes and popups are answered by a modal driver, which
// has to exist before the step that opens them. theApp is shared, so the fixture resets it around
// each test.
constexpr const char* kFile = "C:\\WINDOWS\\cressikcam.dat";

std::string Ini(const char* key)
{
    char value[300] = {};
    win::GetPrivateProfileStringA("SYSTEM", key, "<none>", value, sizeof(value), kFile);
    return value;
}

// Writes to the SYSTEM section only; a key of another section needs a direct call.
void SetIni(const char* key, const char* value)
{
    win::WritePrivateProfileStringA("SYSTEM", key, value, kFile);
}

std::string Text(int id)
{
    return Vinchar_GetText(id, VINCHAR_SET_MAIN);
}

// Gives the tests a standard skin, 16 channels and a named user. The helpers take the page as an
// argument because each test makes its own, after seeding the file.
class GeneralPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        // A failed ASSERT in SetUp keeps the test body from running, so no page opens without its
        // skin.
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        // The file and theApp are given the same channel count; the list of screen splits depends
        // on it.
        SetIni("BD_CHANNEL", "16");
        theApp.m_nChannelCount = 16;
        // This name is the first field of the change log texts compared below.
        theApp.m_strUser = "operator";
        // Registry writes are checked elsewhere; these cases keep the box clear.
        SetIni("AUTOSTART", "0");
    }
    void TearDown() override { harnixtest::ResetApp(); }

    static void Open(CGeneralPage& page)
    {
        page.OnInitDialog();
        page.show();
        // Mouse clicks need a window that is really on screen, so the test waits for it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    static void Click(CGeneralPage& page, int id)
    {
        // Found by control id, so a control missing from the page stops the helper with its id
        // instead of crashing on a null pointer.
        QWidget* control = GetDlgItem(&page, id);
        ASSERT_NE(control, nullptr) << id;
        harnixtest::ClickAndSettle(control);
    }
    static void Pick(CGeneralPage& page, int id, int index)
    {
        CSkinCombo* combo = page.Combo(id);
        ASSERT_NE(combo, nullptr) << id;
        combo->setCurrentIndex(index);
        // Qt emits activated for a choice made by a user, not for setCurrentIndex. Without this
        // line the combo would show the new entry but the page would not store it.
        emit combo->activated(index);
    }
    // An index of -1 means that no entry is selected, which is how the page shows a value outside
    // the list.
    static int Selected(CGeneralPage& page, int id) { return page.Combo(id)->GetCurSel(); }
    static bool Enabled(CGeneralPage& page, int id) { return GetDlgItem(&page, id)->isEnabled(); }
    static bool Checked(CGeneralPage& page, int id) { return page.Button(id)->GetCheck() == BST_CHECKED; }
};

TEST_F(GeneralPage, CombosFollowTheirIndexRules)
{
    // The two interval combos treat the same 2500 differently: the out interval shows index 2,
    // which saves as 3000, while the automatic change shows index 1, which saves as 2000.
    SetIni("OutCCTVInterval", "2500");
    SetIni("SCR_AutoChange", "2500");
    SetIni("Logoff_time", "15");
    SetIni("EnableSplits", "1,4,6,9,10,16,33");
    SetIni("INIT_SCR", "33");
    CGeneralPage page;
    Open(page);
    CSkinCombo* split = page.Combo(CGeneralPage::kSplit);
    // Seven splits are enabled in the file and six are listed. The stored start split of 33 is the
    // one left out, so the split combo has nothing to select.
    ASSERT_EQ(split->GetCount(), 6) << "33 is past the largest split of 16 channels";
    EXPECT_EQ(split->GetLBText(5), "16 " + Text(59));
    EXPECT_EQ(Selected(page, CGeneralPage::kSplit), -1);
    EXPECT_EQ(Selected(page, CGeneralPage::kOutInterval), 2) << "entry 3";
    EXPECT_EQ(Selected(page, CGeneralPage::kAutoChange), 1) << "entry 2";
    EXPECT_EQ(Selected(page, CGeneralPage::kLogoff), 1) << "15 shows 10";
    // Picks the entries already shown. A value that was merely loaded is saved back unchanged, so
    // the rounding to 3000 and 2000 needs a pick, even of the same entry.
    Pick(page, CGeneralPage::kOutInterval, 2);
    Pick(page, CGeneralPage::kAutoChange, 1);
    Click(page, 1202);
    EXPECT_EQ(Ini("OutCCTVInterval"), "3000");
    EXPECT_EQ(Ini("SCR_AutoChange"), "2000");
    // The combo shows 10 for the stored 15. Since nobody picked it, 15 must survive the save.
    EXPECT_EQ(Ini("Logoff_time"), "15") << "saved back as loaded";
    EXPECT_EQ(Ini("INIT_SCR"), "33");
}

TEST_F(GeneralPage, OutOfListValuesSelectNothingAndStay)
{
    // None of these three values has an entry of its own: 75 and the first 500 select nothing,
    // while the out interval falls back to entry 1. Saving must not replace them by what the
    // combos show.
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
    // One character over each limit: 49 against 48 for the name and 47 against 46 for the
    // location.
    SetIni("DVR_NAME", std::string(49, 'n').c_str());
    SetIni("DVR_Location", std::string(47, 'l').c_str());
    // The messages come while the page opens, so the driver has to be there before it.
    harnixtest::CModalDriver driver;
    CGeneralPage page;
    Open(page);
    EXPECT_EQ(std::string(page.System()->szName), std::string(48, 'n'));
    EXPECT_EQ(std::string(page.System()->szLocation), std::string(46, 'l'));
    const std::vector<std::string> messages = driver.MessageTexts();
    // One message per cut text, the name's first.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], Text(761));
    EXPECT_NE(messages[1].find("46"), std::string::npos) << messages[1];
}

TEST_F(GeneralPage, NameAndLocationShowFromTheirFirstCharacter)
{
    // Texts wider than their fields: each opens on its start, not scrolled
    // to its end as if it were cut at the front.
    SetIni("DVR_NAME", "Northern warehouse, loading bay recorder 2");
    SetIni("DVR_Location", "Building C, second floor, server room");
    CGeneralPage page;
    Open(page);
    for (const int id : {CGeneralPage::kName, CGeneralPage::kLocation}) {
        SCOPED_TRACE(id);
        QLineEdit* line = page.Edit(id)->LineEdit();
        ASSERT_NE(line, nullptr);
        // Guards the test itself: with a text that fits its field, the view would start at the
        // first character in any case.
        ASSERT_GT(line->fontMetrics().horizontalAdvance(line->text()), line->width()) << "the text is wider";
        EXPECT_EQ(line->cursorPosition(), 0);
        // The cursor stands before the first character, so its left edge shows where the view
        // begins; a few pixels are left for frame and margin.
        EXPECT_LT(line->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 8)
            << "the view starts at the first character";
    }
    harnixtest::SaveScreenshot(page, "page-general-long-name.png");
}

TEST_F(GeneralPage, TheLengthMessageSaysItCountsBytes)
{
    // 25 letters of two bytes (and one plain one) are 51 bytes: more than
    // the 46 the location keeps, though far fewer characters.
    std::string location = "x";
    for (int i = 0; i < 25; ++i)
        location += "\xC3\xA9";
    harnixtest::CModalDriver driver;
    CGeneralPage page;
    Open(page);
    // Setting the text is enough to update the record and raise the message; no Apply is needed.
    page.Edit(CGeneralPage::kLocation)->SetWindowText(location.c_str());
    // The plain letter takes 1 byte and 22 two-byte letters take 44, which makes 45. Byte 46 would
    // be the first half of the next letter, so the cut falls one byte short of the limit.
    EXPECT_EQ(std::string(page.System()->szLocation), location.substr(0, 45));
    const std::vector<std::string> messages = driver.MessageTexts();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("at most 46 bytes"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[0].find("characters"), std::string::npos) << messages[0];
}

TEST_F(GeneralPage, NameAndLocationCutsNeverSplitACharacter)
{
    // Cuts raise length messages; the driver answers them, and this test leaves their texts
    // unchecked.
    harnixtest::CModalDriver driver;
    CGeneralPage page;
    Open(page);
    // The limits are in bytes, 48 for the name and 46 for the location, and the cut cases are
    // built around each of them.
    for (const auto& [id, limit] : {std::pair{CGeneralPage::kName, 48}, std::pair{CGeneralPage::kLocation, 46}}) {
        for (const harnixtest::tagCUTCASE& c : harnixtest::MultiByteCuts(limit)) {
            SCOPED_TRACE(testing::Message() << id << ": " << c.typed);
            page.Edit(id)->SetWindowText(c.typed.c_str());
            const char* field = id == CGeneralPage::kName ? page.System()->szName : page.System()->szLocation;
            EXPECT_EQ(std::string(field), c.kept);
        }
    }
    // What Apply writes is whole characters too: 47 letters and a two-byte one.
    page.Edit(CGeneralPage::kName)->SetWindowText((std::string(47, 'A') + "\xC3\xA9").c_str());
    Click(page, CGeneralPage::kApply);
    EXPECT_EQ(Ini("DVR_NAME"), std::string(47, 'A'));
}

TEST_F(GeneralPage, SwitchesEnableTheirButtonsAndStoreAtOnce)
{
    // Pairs of a switch and the popup button it enables. A wrong pair shows up at once, as the
    // button is checked just before and just after the click on its switch.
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
    // Read from the page's records before any Apply: the click itself stores the value.
    EXPECT_EQ(page.System()->nAutoShutDown, 1);
    EXPECT_EQ(page.Sound()->nUse, 1);
    EXPECT_EQ(page.System()->nUseScheduleRelay, 1);
    harnixtest::SaveScreenshot(page, "page-general.png");
    // Switching off again must disable the button and clear the record, so the pair works in both
    // directions.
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
    // A second click on a checked radio must not clear it, or neither burner would be chosen.
    Click(page, CGeneralPage::kBurnOutside);
    EXPECT_TRUE(Checked(page, CGeneralPage::kBurnOutside)) << "the checked radio stays checked";
    // Called directly, because the result matters here: false means that nothing was applied and
    // the page has to stay open.
    EXPECT_FALSE(page.OnApply()) << "no program chosen";
    ASSERT_EQ(driver.MessageTexts().size(), 1u);
    EXPECT_EQ(driver.MessageTexts()[0], Text(768));
    EXPECT_FALSE(page.IsApplied());
    // Choosing the system burner removes the need for a program, so the same page can now be
    // applied.
    Click(page, CGeneralPage::kBurnSystem);
    EXPECT_TRUE(Checked(page, CGeneralPage::kBurnSystem));
    EXPECT_FALSE(Checked(page, CGeneralPage::kBurnOutside));
    EXPECT_FALSE(Enabled(page, CGeneralPage::kBrowseBurner));
    EXPECT_TRUE(page.OnApply());
    EXPECT_EQ(Ini("CDBURN_XP_USE"), "1");
}

TEST_F(GeneralPage, RemoteModeDisablesBurnerAndAutoStart)
{
    // Set before the page is made, since the controls are disabled while it opens.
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
    // The box is disabled in this mode, so the record is set by hand. Even with automatic start on
    // in both file and record, Apply must not touch the registry.
    page.System()->nAutoStart = 1;
    EXPECT_TRUE(page.OnApply());
    win::HKEY key = 0;
    EXPECT_NE(win::RegOpenKeyExA(win::HKEY_CURRENT_USER, autostart::kRunKey, 0, win::KEY_READ, &key),
              win::ERROR_SUCCESS)
        << "no Run key was made";
    // Reached with a handle only when the check above has failed; the key is then closed all the
    // same.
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
    // The step belongs to the dialog's type and runs when such a dialog opens. It ticks the box of
    // day 2 and confirms with the dialog's own OK button.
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
    // Without these flags a popup that did not open could go unnoticed.
    EXPECT_TRUE(shutdownSeen);
    EXPECT_TRUE(eventSeen);
    // The array counts from 0, so day 2 is element 1. The popup has changed the page's own record,
    // before the page is saved.
    EXPECT_EQ(page.System()->shutdown[1].nDay, 2) << "edited in place";
    Click(page, 1202);
    // The saved list starts with the number of the day, so the first two characters are "2,".
    EXPECT_EQ(Ini("AutoShutDown_Time").substr(0, 2), "2,");
}

TEST_F(GeneralPage, EveryPopupOpensFromItsButton)
{
    // The popup buttons are disabled while their switches are off, so the switches are turned on
    // in the file first.
    for (const char* key : {"SoundUse", "UseEmail", "DiskWarning_Use", "DiskError", "USE_SCHRELAY"})
        SetIni(key, "1");
    // The sound switch is also written to the SOUND section, which SetIni does not reach.
    win::WritePrivateProfileStringA("SOUND", "SoundUse", "1", kFile);
    harnixtest::CModalDriver driver;
    std::vector<std::string> opened;
    // Builds a handler for each popup: it notes the name and cancels the dialog, so no popup
    // changes the page. The list is captured by reference and has to outlive the driver's steps.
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
    // The buttons are clicked in the order in which the steps were added, and the list of names
    // below has the same order.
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
    // This change comes after Apply and is dropped by the close button, so it may appear neither
    // in the file nor in the log.
    Click(page, 4014);  // remote network on, then dropped by the close button
    Click(page, 1201);
    EXPECT_EQ(Ini("UseEmail"), "1");
    EXPECT_EQ(Ini("RemoteNetUse"), "0");
    const std::vector<tagSETTINGLOG> log = harnixtest::ReadChangeLog();
    // One entry, although the page was both applied and closed.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].nKind, LOG_KIND_GENERAL);
    // After the user's name come nine marks. Box 4034 sets the eighth to O; the others stay X, as
    // the network switch was not saved.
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
    // Box 4017 sets the second mark and box 4034 the eighth.
    EXPECT_STREQ(log[0].szText, "operator, X, O, X, X, X, X, X, O, X");
    EXPECT_EQ(Ini("LogOption"), "1,0,0,0,0,0,0") << "box 4017 sets the text's first position";
}

// A save on a full disk leaves the settings file as it was and the audio
// input file unwritten, says so once, and keeps the page with its edits.
TEST_F(GeneralPage, ASaveOnAFullDiskLeavesTheFilesAsTheyWereAndSaysSo)
{
    // Both ways of saving are tried, each with a new page and a fresh copy of the file's contents
    // to compare with.
    for (const int button : {1202, static_cast<int>(CGeneralPage::kApply)}) {
        SCOPED_TRACE(button);
        const std::string before = testsupport::ReadFile("drives/c/windows/cressikcam.dat");
        harnixtest::CModalDriver driver;
        CGeneralPage page;
        Open(page);
        Click(page, 4034);  // e-mail on
        {
            // The limit is the file's present size plus 16 bytes. It covers the click alone and is
            // lifted before the file is read back.
            testsupport::ScopedFullDisk full(before.size() + 16);
            // Without a working limit the save would succeed and the checks below would say
            // nothing about a full disk.
            ASSERT_TRUE(full.IsSet());
            Click(page, button);
        }
        EXPECT_EQ(testsupport::ReadFile("drives/c/windows/cressikcam.dat"), before) << "byte for byte";
        EXPECT_FALSE(std::filesystem::exists(testsupport::Root() + "/drives/c/windows/AudioCtrl.ini"));
        // The start-up values in the registry fail on the same disk and are
        // named in a message of their own.
        const std::vector<std::string> texts = driver.MessageTexts();
        // Counted rather than compared as a whole list, because the registry's own message may
        // stand beside it.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), Text(CSettingPage::kTextSettingsNotSaved)), 1) << "said once";
        EXPECT_TRUE(page.isVisible()) << "the page does not close as if saved";
        // A failed save must leave no sign of a change: the flag stays clear and the log empty.
        EXPECT_FALSE(theApp.m_bSettingsChanged.load());
        EXPECT_TRUE(harnixtest::ReadChangeLog().empty());
        // The page stays open after the failure, so the test closes it before the next round.
        page.DestroyWindow();
    }
}

TEST_F(GeneralPage, AutomaticStartFollowsTheBoxOnApply)
{
    // Tells three states apart: no Run key at all, a key without this value, and the value itself.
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
    // Fixes the program's path, from which both the page and the expected command are built.
    SetModulePathForTesting((testsupport::Root() + "/Rec/harnix").c_str());
    CGeneralPage page;
    Open(page);
    // The fixture clears the box in the file, so the first click turns automatic start on and the
    // second one, below, turns it off.
    Click(page, CGeneralPage::kAutoStart);
    Click(page, CGeneralPage::kApply);
    EXPECT_EQ(runValue(), autostart::RunCommand(GetModuleFileString()));
    EXPECT_EQ(Ini("AUTOSTART"), "1");
    Click(page, CGeneralPage::kAutoStart);
    Click(page, CGeneralPage::kApply);
    // The value is gone but the key is still there; otherwise the result would be "<no key>".
    EXPECT_EQ(runValue(), "<none>");
    SetModulePathForTesting(nullptr);
}

TEST_F(GeneralPage, EveryPopupButtonNamesItsPopup)
{
    for (const char* key : {"RemoteNetUse", "AUTOSTART", "AutoShutDown", "SoundUse", "UseEmail", "DiskWarning_Use",
                            "Startup_Event", "DiskError", "USE_SCHRELAY"})
        SetIni(key, "1");
    CGeneralPage page;
    Open(page);
    // The general caption that none of these buttons may show, since it would not say which popup
    // opens.
    const std::string shared = Text(481);
    std::vector<std::string> captions;
    for (int id : {4010, 4041, 4042, 4043, 4044, 4047, 4081, 4101, 4013}) {
        CSkinButton* button = page.Button(id);
        ASSERT_NE(button, nullptr) << id;
        const std::string caption = button->text().toStdString();
        EXPECT_NE(caption, shared) << id;
        EXPECT_FALSE(caption.empty()) << id;
        // Compared with the captions collected so far. Each is added after its own check, so every
        // pair is compared once and no caption meets itself.
        EXPECT_EQ(std::count(captions.begin(), captions.end(), caption), 0) << id << " " << caption;
        captions.push_back(caption);
    }
    EXPECT_EQ(page.Button(4044)->text().toStdString(), Text(1916));
    EXPECT_TRUE(Enabled(page, 4010));
    EXPECT_TRUE(Enabled(page, 4101));
    harnixtest::SaveScreenshot(page, "page-general-popups.png");
}

TEST_F(GeneralPage, RemoteNetworkAndLogonOpenFromTheirButtons)
{
    SetIni("RemoteNetUse", "1");
    SetIni("AUTOSTART", "1");
    SetIni("ModemSpeed", "2");
    // Fake account files stand in for the machine's own: a user Rec with id 1001 who belongs to
    // the group admins.
    testsupport::CScopedAccountFiles accounts(testsupport::CScopedAccountFiles::User("Rec", 1001), "admins:x:900:Rec\n",
                                              "", 1001u);
    harnixtest::CModalDriver driver;
    std::vector<std::string> opened;
    driver.Then<CRemoteNetworkDlg>([&](QWidget* w) {
        opened.push_back("remote network");
        auto* dlg = static_cast<CRemoteNetworkDlg*>(w);
        auto* speed = qobject_cast<CSkinCombo*>(dlg->Control(CRemoteNetworkDlg::kSpeed));
        speed->setCurrentIndex(6);
        // Sent by hand for the same reason as in Pick: the dialog reacts to activated, not to the
        // changed index.
        emit speed->activated(6);
        QWidget* ok = dlg->Control(CRemoteNetworkDlg::kOk);
        QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    });
    driver.Then<CAutoLogonDlg>([&](QWidget* w) {
        opened.push_back("logon");
        static_cast<CAutoLogonDlg*>(w)->EndDialog(win::IDCANCEL);
    });
    CGeneralPage page;
    Open(page);
    Click(page, 4010);
    Click(page, 4101);
    EXPECT_EQ(opened, (std::vector<std::string>{"remote network", "logon"}));
    // The speed starts at 2 in the file, and index 6 is stored as 6. The record changes when the
    // dialog is confirmed; the file follows with the page's OK.
    EXPECT_EQ(page.System()->nModemSpeed, 6) << "edited in place";
    EXPECT_EQ(page.IsLogonConfirmed(), 0) << "a cancelled logon dialog confirms nothing";
    Click(page, 1202);
    EXPECT_EQ(Ini("ModemSpeed"), "6");
}

// The automatic start and logon values in the real hives after the page's
// Apply or OK, for each all-users state, with the logon dialog confirmed by
// its OK button, closed by Enter, or not opened at all.
TEST_F(GeneralPage, AutoStartAndLogonReachTheHives)
{
    // None leaves the logon dialog unopened; Enter closes it from the password field without its
    // OK button.
    enum EClose { None, Ok, Enter };
    struct Row {
        int allUsers, serviceUse;
        bool box;
        int logon;  // the dialog's box when it is closed
        EClose close;
        bool ok;    // the page's OK rather than Apply
        const char* runUser;     // the Run value under HKEY_CURRENT_USER: "cmd", "stale" or "none"
        const char* runMachine;  // ... under HKEY_LOCAL_MACHINE
        const char* winlogon;    // "user/password", "off" or "before"
        const char* serviceLogon;  // saved
    };
    // "stale" and "before" are the seeded values, so they mean that the save left that place
    // alone. In the first row all-users is 0, so the command goes to the user's hive, the
    // machine's hive keeps "stale", and the logon takes the password typed in the dialog. With
    // all-users at 1 the two hives swap roles.
    const Row rows[] = {
        {0, 0, true, 1, Ok, false, "cmd", "stale", "Rec/pw-2", "1"},
        {0, 0, true, 0, Ok, false, "cmd", "stale", "off", "0"},
        {0, 0, true, 0, None, false, "cmd", "stale", "Rec/pw-1", "1"},  // Apply writes what is stored
        {0, 0, true, 0, None, true, "cmd", "stale", "before", "1"},     // OK only after a confirmed dialog
        {0, 0, true, 0, Enter, true, "cmd", "stale", "before", "1"},    // Enter stores and confirms nothing
        {0, 0, true, 1, Ok, true, "cmd", "stale", "Rec/pw-2", "1"},
        {0, 1, true, 1, Ok, true, "cmd", "stale", "Rec/pw-2", "1"},     // Service_Use counts in all-users mode only
        {0, 0, false, 0, None, true, "none", "stale", "off", "0"},      // no automatic logon without automatic start
        {1, 0, true, 1, Ok, false, "stale", "cmd", "Rec/pw-2", "1"},
        {1, 0, true, 0, Enter, true, "stale", "cmd", "before", "1"},
        {1, 1, true, 0, Ok, true, "stale", "none", "off", "0"},          // the service logs on
        {1, 0, false, 0, None, false, "stale", "none", "off", "0"},
        {2, 0, true, 1, Ok, true, "cmd", "stale", "Rec/pw-2", "1"},     // a flag of 2 keeps the user's hive
        {2, 1, false, 0, None, false, "none", "stale", "off", "1"},     // the service row keeps Service_Logon
    };
    testsupport::CScopedAccountFiles accounts(
        testsupport::CScopedAccountFiles::User("Rec", 1001) + testsupport::CScopedAccountFiles::User("Ops", 1002),
        "admins:x:900:Rec,Ops\n", "", 1001u);
    SetModulePathForTesting((testsupport::Root() + "/Rec/harnix").c_str());
    // Built with the same function and path as the page's own command, so the test does not depend
    // on the exact format.
    const std::string command = autostart::RunCommand(GetModuleFileString());
    // Creates the key if it is absent. The length includes the closing zero, as REG_SZ data
    // requires: "stale" is stored as 6 bytes.
    auto write = [](win::HKEY root, const char* subKey, const char* name, const char* value) {
        win::HKEY key = 0;
        ASSERT_EQ(win::RegCreateKeyExA(root, subKey, 0, nullptr, 0, win::KEY_WRITE, nullptr, &key, nullptr),
                  win::ERROR_SUCCESS);
        win::RegSetValueExA(key, name, 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(value),
                            static_cast<win::DWORD>(std::strlen(value) + 1));
        win::RegCloseKey(key);
    };
    // A missing key and a missing value both give an empty optional, so the callers need not tell
    // them apart.
    auto read = [](win::HKEY root, const char* subKey, const char* name) -> std::optional<std::string> {
        win::HKEY key = 0;
        if (win::RegOpenKeyExA(root, subKey, 0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
            return std::nullopt;
        char value[600] = {};
        win::DWORD size = sizeof(value);
        const win::LONG result =
            win::RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<win::BYTE*>(value), &size);
        win::RegCloseKey(key);
        return result == win::ERROR_SUCCESS ? std::optional<std::string>(value) : std::nullopt;
    };
    // Turns the Run value into the table's words; text that is neither absent nor the command is
    // returned as it is, so leftovers show up in a failure.
    auto run = [&](win::HKEY root) -> std::string {
        const std::optional<std::string> value = read(root, autostart::kRunKey, autostart::kRunValue);
        return !value ? "none" : *value == command ? "cmd" : *value;
    };
    // Three missing values mean "off", and the seeded user means "before". Otherwise user and
    // password are joined, with "?" in front if the logon switch is not "1" and "-" for a missing
    // part. A half-written logon such as "?Rec/pw-2" therefore matches no row.
    auto winlogon = [&]() -> std::string {
        const auto on = read(win::HKEY_LOCAL_MACHINE, autostart::kWinlogonKey, autostart::kAutoAdminLogon);
        const auto user = read(win::HKEY_LOCAL_MACHINE, autostart::kWinlogonKey, autostart::kDefaultUserName);
        const auto password = read(win::HKEY_LOCAL_MACHINE, autostart::kWinlogonKey, autostart::kDefaultPassword);
        if (!on && !user && !password)
            return "off";
        if (user == std::string("Before"))
            return "before";
        return (on == std::string("1") ? "" : "?") + user.value_or("-") + "/" + password.value_or("-");
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "all-users " << r.allUsers << ", use " << r.serviceUse << ", box " << r.box
                                        << ", logon " << r.logon << ", close " << r.close << ", ok " << r.ok);
        // Both hives are seeded again for each row, so results of the row before cannot pass for
        // new ones.
        for (win::HKEY root : {win::HKEY_CURRENT_USER, win::HKEY_LOCAL_MACHINE})
            write(root, autostart::kRunKey, autostart::kRunValue, "stale");
        write(win::HKEY_LOCAL_MACHINE, autostart::kWinlogonKey, autostart::kAutoAdminLogon, "1");
        write(win::HKEY_LOCAL_MACHINE, autostart::kWinlogonKey, autostart::kDefaultUserName, "Before");
        write(win::HKEY_LOCAL_MACHINE, autostart::kWinlogonKey, autostart::kDefaultPassword, "old");
        SetIni("Alluser", std::to_string(r.allUsers).c_str());
        SetIni("Service_Use", std::to_string(r.serviceUse).c_str());
        SetIni("AUTOSTART", r.box ? "1" : "0");
        // Starts at 1, so an expected "0" proves that the save has cleared it.
        SetIni("Service_Logon", "1");
        harnixtest::CModalDriver driver;
        // The step is added even for rows that do not open the dialog; there it must remain
        // undone, which is checked below.
        driver.Then<CAutoLogonDlg>([&r](QWidget* w) {
            auto* dlg = static_cast<CAutoLogonDlg*>(w);
            auto click = [dlg](int id) {
                QWidget* c = dlg->Control(id);
                QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
            };
            auto* box = qobject_cast<CSkinButton*>(dlg->Control(CAutoLogonDlg::kLogon));
            if (box->isEnabled()) {
                // Brings the box to the row's state from either start. If it is on, it is first
                // switched off; it is then switched on only if the row asks for it, and that click
                // leaves the choice of user open.
                if (box->GetCheck() == BST_CHECKED)
                    click(CAutoLogonDlg::kLogon);  // off
                if (r.logon)
                    click(CAutoLogonDlg::kLogon);  // on, with the choice open
            }
            auto* password = qobject_cast<CSkinEdit*>(dlg->Control(CAutoLogonDlg::kPassword));
            if (password->isEnabled()) {
                // The old text is selected first, so the typed one replaces it. It differs from
                // the password put in the record, which shows whether a saved logon came from the
                // dialog or from the record.
                password->LineEdit()->selectAll();
                QTest::keyClicks(password->LineEdit(), "pw-2");
            }
            if (r.close == Enter)
                QTest::keyClick(password->LineEdit(), Qt::Key_Return);
            else
                click(CAutoLogonDlg::kOk);
        });
        {
            // The page lives in its own block and is gone before the registry and the file are
            // read.
            CGeneralPage page;
            Open(page);
            // Put into the record after the page has loaded and before the dialog opens, so that
            // the dialog starts from these values and a row without a dialog has something to
            // save.
            std::strcpy(page.System()->szServiceId, "Rec");
            std::strcpy(page.System()->szServicePassword, "pw-1");
            if (r.close != None)
                Click(page, CGeneralPage::kLogonButton);
            EXPECT_EQ(driver.AllStepsDone(), r.close != None);
            // Just the dialog's OK button counts as a confirmation; Enter gives 0, like a dialog
            // that was not opened.
            EXPECT_EQ(page.IsLogonConfirmed(), r.close == Ok ? 1 : 0);
            // The way of saving matters: OK writes the logon after a confirmed dialog, while Apply
            // writes what is stored. The third and fourth rows differ in this alone and expect
            // "Rec/pw-1" and "before".
            Click(page, r.ok ? 1202 : CGeneralPage::kApply);
        }
        EXPECT_EQ(run(win::HKEY_CURRENT_USER), r.runUser);
        EXPECT_EQ(run(win::HKEY_LOCAL_MACHINE), r.runMachine);
        EXPECT_EQ(winlogon(), r.winlogon);
        EXPECT_EQ(Ini("Service_Logon"), r.serviceLogon);
    }
    SetModulePathForTesting(nullptr);
}

} // namespace
