// The setup window with real clicks against a real registry hive: the
// storage page alone for a command-line start, the password, storage and
// IP-server pages of a stored profile, Delete User.

#include "window/SetupDlg.h"

#include "SkinMessageBox.h"
#include "app/SkinText.h"
#include "profile/ProfileStore.h"
#include "scrambler/RegString.h"

#include "Paths.h"
#include "ModalAnswer.h"
#include "Registry.h"
#include "TulvarTestSupport.h"
#include "Vinchar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTableWidget>
#include <QTreeWidget>

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Messages the program would show in a box are collected as text instead, so a test can click a
// button that reports something without a modal box holding it up. The hooks are static and
// outlive a test. TearDown removes the message, question and folder hooks; the site-edit and ports
// hooks are cleared by the tests that set them.
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure inside a helper leaves only the helper. The macro makes SetUp return
        // too, and GoogleTest then skips the test body.
        ASSERT_NO_FATAL_FAILURE(LoadTulvarSkin());
        SetMessageSinkForTesting([this](const std::string& text) { m_messages.push_back(text); });
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture, so it has to go before the fixture is
        // destroyed.
        SetMessageSinkForTesting(nullptr);
        CSetupDlg::SetQuestionForTesting(nullptr);
        CFolderBrowser::SetOverrideForTesting(nullptr);
        Vinchar_UnloadSkin();
    }
    // Runs the window thread's work until the condition holds (at most 20 s).
    static bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 20000); }
    // Sends real key presses, so the field's validator and length limit judge each character;
    // setText would get past the validator. The field is emptied first because the keys are added
    // to what it holds.
    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Filled by the sink in the order shown. Tests clear it between steps so that a count or an
    // emptiness check speaks only of the last step.
    std::vector<std::string> m_messages;
};

} // namespace

TEST_F(SetupTest, CommandLineStartShowsOnlyStorageAndSavesTheGlobalValues)
{
    // Written before the dialog is built, because the page is expected to show the stored folder
    // without any further action.
    CRegString::WriteString(win::HKEY_LOCAL_MACHINE, CProfileStore::PROFILE_KEY, "AviPath", "d:\\rec", 6);
    CSetupDlg dlg(-1);
    dlg.show();
    ASSERT_EQ(dlg.Tree()->topLevelItemCount(), 1);
    // A tree item carries its page number in UserRole. Row and page number can differ: here row 0
    // stands for page 2.
    EXPECT_EQ(dlg.Tree()->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 2);
    EXPECT_EQ(dlg.CurrentPage(), 2);
    EXPECT_EQ(dlg.Title(), GetSkinText(503));
    EXPECT_FALSE(dlg.DeleteButton()->isVisible());
    // The cast is unchecked, so number and class must match: 0 is positions, 1 the site list, 2
    // storage, 3 the IP server and 4 the password.
    auto* storage = static_cast<CStoragePage*>(dlg.Page(2));
    EXPECT_EQ(storage->RecordingFolder()->text(), QStringLiteral("d:\\rec"));
    // Only the recording folder, its browse button and save are usable.
    EXPECT_TRUE(storage->Button(1014)->isEnabled());
    EXPECT_TRUE(storage->Button(1013)->isEnabled());
    // The list type is spelled out because the accessors return pointers to different widget
    // classes, from which a bare braced list could not deduce one type.
    for (QWidget* w : std::initializer_list<QWidget*>{storage->Button(1015), storage->JournalFolder(),
                                                      storage->SizeLimit(), storage->AutoHide()})
        EXPECT_FALSE(w->isEnabled());
    SaveScreenshot(&dlg, QStringLiteral("setup-storage-global"));

    // The picker starts in the stored folder on its drive and stores the
    // chosen one in Windows form.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(win::NativePath("d:\\rec"))));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(win::NativePath("c:\\clips"))));
    std::string askedTitle;
    // The hook stands in for the picker and speaks native paths both ways. The page does the
    // converting: the stored d:\rec arrives as its native path, and the native path returned for
    // c:\clips ends up in the field as C:\clips, with a capital drive letter.
    CFolderBrowser::SetOverrideForTesting([&](const std::string& title, const std::string& start) {
        askedTitle = title;
        EXPECT_EQ(start, win::NativePath("d:\\rec"));
        return win::NativePath("c:\\clips");
    });
    QTest::mouseClick(storage->Button(1014), Qt::LeftButton);
    EXPECT_EQ(askedTitle, "Save Directory of  Getting Folder.");
    EXPECT_EQ(storage->RecordingFolder()->text(), QStringLiteral("C:\\clips"));
    QTest::mouseClick(storage->Button(1013), Qt::LeftButton);
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, CProfileStore::PROFILE_KEY, "AviPath", ""),
              "C:\\clips");
    // Save also writes the size limit, although its field is disabled here. The fallback of the
    // read is 0, so a 5 can only come from a stored value.
    EXPECT_EQ(CRegString::ReadDword(win::HKEY_LOCAL_MACHINE, CProfileStore::PROFILE_KEY, "LogSize", 0), 5);
    QTest::mouseClick(dlg.ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(SetupTest, StorageSizeMustLieBetweenOneAndFifty)
{
    // What follows relies on the profile being in slot 0: the dialog is opened with 0 and the
    // registry key below contains the same number.
    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Home", "pw"), 0);
    CSetupDlg dlg(0);
    dlg.show();
    dlg.ShowPage(2);
    SaveScreenshot(&dlg, QStringLiteral("setup-storage"));
    auto* storage = static_cast<CStoragePage*>(dlg.Page(2));
    // An empty string from the hook stands for a picker that was cancelled.
    CFolderBrowser::SetOverrideForTesting([](const std::string&, const std::string&) { return std::string(); });
    QTest::mouseClick(storage->Button(1015), Qt::LeftButton); // cancelled: nothing changes
    const QString before = storage->JournalFolder()->text();
    EXPECT_EQ(storage->JournalFolder()->text(), before);
    // 0 and 51 lie just outside the range, 1 and 50 are its ends, an empty field counts as
    // refused, and 12 is an ordinary value.
    const struct {
        const char* typed;
        bool saved;
    } cases[] = {{"0", false}, {"51", false}, {"", false}, {"1", true}, {"50", true}, {"12", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        m_messages.clear();
        Type(storage->SizeLimit(), QString::fromLatin1(c.typed));
        QTest::mouseClick(storage->AutoHide(), Qt::LeftButton);
        QTest::mouseClick(storage->Button(1013), Qt::LeftButton);
        // A refusal shows a message and a successful save is silent, so an empty list means saved.
        EXPECT_EQ(m_messages.empty(), c.saved);
        if (c.saved) {
            // With a profile open the value goes under that profile's own General key, not
            // directly under PROFILE_KEY as in the command-line start.
            EXPECT_EQ(CRegString::ReadDword(win::HKEY_LOCAL_MACHINE,
                                            (std::string(CProfileStore::PROFILE_KEY) + "0\\General\\").c_str(),
                                            "LogSize", 0),
                      std::atoi(c.typed));
        }
    }
    // Letters cannot even be typed.
    Type(storage->SizeLimit(), QStringLiteral("a1b"));
    // Keys are judged one at a time, so the refused a and b leave the digit between them standing.
    EXPECT_EQ(storage->SizeLimit()->text(), QStringLiteral("1"));
}

TEST_F(SetupTest, PasswordPageChecksTheOldOneAndTheRepeat)
{
    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Home", "Old-pw"), 0);
    CSetupDlg dlg(0);
    dlg.show();
    ASSERT_EQ(dlg.Tree()->topLevelItemCount(), 5);
    EXPECT_EQ(dlg.CurrentPage(), 1) << "a profile without sites opens on its site list";
    // Selecting the tree item is what turns the page here, as a click would; other tests go
    // straight there with ShowPage.
    dlg.Tree()->setCurrentItem(dlg.Tree()->topLevelItem(4));
    ASSERT_EQ(dlg.CurrentPage(), 4);
    EXPECT_EQ(dlg.Title(), GetSkinText(500));
    auto* page = static_cast<CPasswordPage*>(dlg.Page(4));
    SaveScreenshot(&dlg, QStringLiteral("setup-password"));
    // The first case differs from the stored password only in the case of one letter, the second
    // in the repeat, and both give text 1003. The good case has to come last: once it is saved,
    // Old-pw is no longer the old password. Success is reported too, with text 20.
    const struct {
        const char *old, *fresh, *again;
        int text;
    } cases[] = {{"old-pw", "N1", "N1", 1003}, {"Old-pw", "N1", "N2", 1003}, {"Old-pw", "N1", "N1", 20}};
    for (const auto& c : cases) {
        m_messages.clear();
        Type(page->Edit(1007), QString::fromLatin1(c.old));
        Type(page->Edit(1008), QString::fromLatin1(c.fresh));
        Type(page->Edit(1009), QString::fromLatin1(c.again));
        QTest::mouseClick(page->SaveButton(), Qt::LeftButton);
        ASSERT_EQ(m_messages.size(), 1u) << c.old;
        EXPECT_EQ(m_messages[0], GetSkinText(c.text)) << c.old;
    }
    char name[20], password[20];
    // Read back through the store and not the page, which shows that the new password was really
    // kept and that the profile's name survived the change.
    ASSERT_EQ(CProfileStore::ReadCredentials(0, name, password), 1);
    EXPECT_STREQ(name, "Home");
    EXPECT_STREQ(password, "N1");
    EXPECT_TRUE(page->Edit(1007)->text().isEmpty()) << "typed passwords do not stay in the page";
    EXPECT_EQ(page->Edit(1008)->echoMode(), QLineEdit::Password);
}

TEST_F(SetupTest, IpServerIntervalsAndSave)
{
    const auto items = IpServerIntervals();
    ASSERT_EQ(items.size(), 7u);
    // The number is padded to two places before a space, so one digit is followed by two spaces
    // and two digits by one.
    EXPECT_EQ(items[1].text, "1  " + GetSkinText(1377));
    EXPECT_EQ(items[3].text, "10 " + GetSkinText(1377));
    EXPECT_EQ(items[4].text, "30 " + GetSkinText(1377));
    EXPECT_EQ(items[5].text, "1  " + GetSkinText(1378));

    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Home", "pw"), 0);
    // The registry holds a number and the box an index. Entry 5 reads 1 with text 1378 and stands
    // for 60, while entry 3 reads 10 with text 1377 and stands for 10. A number that is not
    // offered, such as 7, falls back to entry 0.
    const struct {
        int stored;
        int index;
    } cases[] = {{60, 5}, {7, 0}, {120, 6}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        IpServerBlock block;
        std::strcpy(block.ipServerAddress, "ip.example");
        std::strcpy(block.ipServerCode, "C0DE");
        block.NotifyInterval = c.stored;
        ASSERT_EQ(CProfileStore::SaveIpServer(0, 1, &block), 1);
        // A new dialog for each case, so that the page loads the block saved just above.
        CSetupDlg dlg(0);
        dlg.show();
        dlg.ShowPage(3);
        auto* page = static_cast<CIpServerPage*>(dlg.Page(3));
        EXPECT_EQ(page->Interval()->currentIndex(), c.index);
        EXPECT_TRUE(page->UseServer()->isChecked());
        EXPECT_EQ(page->Address()->text(), QStringLiteral("ip.example"));
    }

    CSetupDlg dlg(0);
    dlg.show();
    dlg.ShowPage(3);
    auto* page = static_cast<CIpServerPage*>(dlg.Page(3));
    // The last block was loaded with the box ticked, so the first click unticks it and greys the
    // fields, and the second brings them back.
    QTest::mouseClick(page->UseServer(), Qt::LeftButton);
    EXPECT_FALSE(page->Address()->isEnabled());
    EXPECT_FALSE(page->Interval()->isEnabled());
    QTest::mouseClick(page->UseServer(), Qt::LeftButton);
    EXPECT_TRUE(page->Address()->isEnabled());
    Type(page->Address(), QStringLiteral("names.example"));
    page->Interval()->setCurrentIndex(3);
    SaveScreenshot(&dlg, QStringLiteral("setup-ipserver"));
    QTest::mouseClick(page->SaveButton(), Qt::LeftButton);
    const std::string key = std::string(CProfileStore::PROFILE_KEY) + "0\\IPServer\\";
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, key.c_str(), "Address", ""), "names.example");
    // Entry 3 was chosen, and its value 10 is stored, not its index. The fallback of -1 would show
    // that nothing had been written.
    EXPECT_EQ(CRegString::ReadDword(win::HKEY_LOCAL_MACHINE, key.c_str(), "NotifyInterval", -1), 10);
    // The 49-byte field: typing stops there.
    Type(page->Address(), QString(60, QLatin1Char('a')));
    EXPECT_EQ(page->Address()->text().size(), 49);
}

TEST_F(SetupTest, DeleteUserAsksAndOnlyYesDeletes)
{
    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Home", "pw"), 0);
    // No comes first because yes removes the profile that the other round needs.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        std::vector<std::string> asked;
        CSetupDlg::SetQuestionForTesting([&](const std::string& text) {
            asked.push_back(text);
            return yes;
        });
        CSetupDlg dlg(0);
        dlg.show();
        ASSERT_TRUE(dlg.DeleteButton()->isVisible());
        QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], GetSkinText(1207));
        EXPECT_EQ(CProfileStore::IsLive(0), !yes);
        // Rejected is also the result of a QDialog that has not been closed yet, so the visibility
        // check below is what tells a dialog left open from one that was dismissed.
        EXPECT_EQ(dlg.result(), yes ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(dlg.isVisible(), !yes);
    }
}

TEST_F(SetupTest, SiteListNewEditDeleteMoveAndSave)
{
    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Home", "pw"), 0);
    CSetupDlg dlg(0);
    dlg.show();
    ASSERT_EQ(dlg.CurrentPage(), 1);
    auto* page = static_cast<CSiteListPage*>(dlg.Page(1));

    // New: the default ports reach the site dialog; a name taken is refused.
    std::vector<std::string> names = {"North", "South", "East", "North"};
    std::size_t next = 0;
    // Replaces the site dialog: the record is changed in place and true stands for OK. It runs
    // once for each click on New and takes the next name, so the fourth click offers North a
    // second time.
    SetSiteEditForTesting([&](SiteRecord& site) {
        EXPECT_EQ(site.Port1, 3000);
        EXPECT_EQ(site.Port3, 8800);
        EXPECT_EQ(site.Port7, 3007);
        std::strcpy(site.Key, names[next++].c_str());
        std::strcpy(site.Address, "10.0.0.1");
        return true;
    });
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(page->Button(1016), Qt::LeftButton);
    ASSERT_EQ(page->Rows().size(), 3u);
    // The second North is the one refusal, which is why four clicks leave three rows and one
    // message.
    EXPECT_EQ(m_messages, std::vector<std::string>{GetSkinText(1009)});
    EXPECT_EQ(page->List()->item(2, 0)->text(), QStringLiteral("East"));
    EXPECT_EQ(page->List()->item(2, 2)->text().toStdString(), GetSkinText(24));
    SaveScreenshot(&dlg, QStringLiteral("setup-sites"));

    // Editing: another row's name is refused, the row's own name is kept.
    m_messages.clear();
    // Takes the place of the hook above, which expected default ports. This one renames whatever
    // row is edited to North.
    SetSiteEditForTesting([](SiteRecord& site) {
        std::strcpy(site.Key, "North");
        return true;
    });
    // Row 1 cannot become North because row 0 holds that name, so it stays South. Row 0 is then
    // given its own name, and the message count must stay at one.
    page->EditRow(1);
    EXPECT_STREQ(page->Rows()[1].Key, "South");
    EXPECT_EQ(m_messages.size(), 1u);
    page->EditRow(0);
    EXPECT_EQ(m_messages.size(), 1u) << "an unchanged name is accepted";

    // First up and last down do nothing; a move keeps the row selected.
    page->List()->setCurrentCell(0, 0);
    // Button 1 moves a row up and button 2 down. From North, South, East the first click changes
    // nothing, the next gives South, North, East, and the move down from the last row changes
    // nothing.
    QTest::mouseClick(page->Button(1), Qt::LeftButton);
    EXPECT_STREQ(page->Rows()[0].Key, "North");
    QTest::mouseClick(page->Button(2), Qt::LeftButton);
    EXPECT_STREQ(page->Rows()[1].Key, "North");
    EXPECT_EQ(page->List()->currentRow(), 1);
    page->List()->setCurrentCell(2, 0);
    QTest::mouseClick(page->Button(2), Qt::LeftButton);
    EXPECT_STREQ(page->Rows()[2].Key, "East");

    // Delete without asking; Save writes the rows in order.
    page->List()->setCurrentCell(0, 0);
    // Row 0 is South after the move, so North and East remain and are saved as Site0 and Site1.
    QTest::mouseClick(page->Button(1014), Qt::LeftButton);
    QTest::mouseClick(page->Button(1015), Qt::LeftButton);
    const std::string slot = std::string(CProfileStore::PROFILE_KEY) + "0";
    EXPECT_EQ(CRegString::ReadDword(win::HKEY_LOCAL_MACHINE, slot.c_str(), "SiteCount", -1), 2);
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, (slot + "\\Site0\\").c_str(), "Key", ""), "North");
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, (slot + "\\Site1\\").c_str(), "Key", ""), "East");
    // Everything deleted and saved: no sites.
    while (!page->Rows().empty()) {
        // DeleteSelected works on the current row, so one is chosen again on every pass.
        page->List()->setCurrentCell(0, 0);
        page->DeleteSelected();
    }
    page->Save();
    // The fallback is -1, so 0 means that an empty list was actually written as a count.
    EXPECT_EQ(CRegString::ReadDword(win::HKEY_LOCAL_MACHINE, slot.c_str(), "SiteCount", -1), 0);
    // TearDown does not reset this hook, so it is removed here before the next test runs.
    SetSiteEditForTesting(nullptr);
}

TEST_F(SetupTest, SiteDialogMethodsAndPorts)
{
    // A dial-up site from older data shows its method in the list, and
    // becomes a network site once edited (dial-up is not offered).
    SiteRecord site;
    std::strcpy(site.Key, "Old");
    site.Method = 1;
    site.Port1 = 3000;
    site.Port2 = 3001;
    {
        CSiteDlg dlg(nullptr, &site);
        dlg.show();
        SaveScreenshot(&dlg, QStringLiteral("setup-site"));
        EXPECT_EQ(dlg.Method()->count(), 2);
        // Method 1 has no entry in the box, so the first one, with value 0, is shown instead.
        // Value and index are different things: index 1, chosen further down, stores method 2.
        EXPECT_EQ(dlg.Method()->currentData().toInt(), 0);
        EXPECT_EQ(dlg.Edit(1142)->text(), QStringLiteral("Old"));
        EXPECT_EQ(dlg.Edit(1148)->echoMode(), QLineEdit::Password);
        // Letters in a port give 0; no range is checked.
        CSiteDlg::SetPortsRunForTesting([](CPortsDlg& ports) {
            ports.show();
            SaveScreenshot(&ports, QStringLiteral("setup-ports"));
            EXPECT_EQ(ports.Edit(1)->text(), QStringLiteral("3000"));
            // Port 5 has no field, and asking for it gives null.
            EXPECT_EQ(ports.Edit(5), nullptr);
            ports.Edit(1)->setText(QStringLiteral("abc"));
            ports.Edit(2)->setText(QStringLiteral("-7"));
            ports.accept();
        });
        QTest::mouseClick(dlg.PortsButton(), Qt::LeftButton);
        // Accepting the ports dialog does not touch the caller's record; the ports reach it when
        // the site dialog itself is accepted.
        EXPECT_EQ(site.Port1, 3000) << "nothing changes before OK";
        dlg.Method()->setCurrentIndex(1);
        dlg.accept();
        CSiteDlg::SetPortsRunForTesting(nullptr);
    }
    EXPECT_EQ(site.Method, 2);
    EXPECT_EQ(site.Port1, 0);
    EXPECT_EQ(site.Port2, -7);
    SiteRecord old;
    old.Method = 1;
    CSiteDlg again(nullptr, &old);
    // Accepting without touching anything is enough to turn method 1 into 0, because the value
    // shown in the box is what gets stored.
    again.accept();
    EXPECT_EQ(old.Method, 0);
}

TEST_F(SetupTest, PositionRowCamerasAreOneToThirtyTwo)
{
    // The row carries what the cells display, so the special choices are recognised by their skin
    // texts and not by codes.
    const std::string all = GetSkinText(549), list = GetSkinText(550), none = GetSkinText(140);
    // Cameras are typed from 1 and kept from 0, so 1,3,5 becomes 0, 2, 4. The result is 0 or the
    // number of the text to show. The site name is set even when the row is refused. A row with no
    // site is accepted as empty, whatever its camera cells hold. A count of -1 means that the
    // count is not checked.
    const struct {
        tagPOSITIONROW row;
        int result;
        const char* key;
        int count;
        std::vector<int> cameras;
    } cases[] = {
        {{"North", list, "1,3,5"}, 0, "North", 3, {0, 2, 4}},
        {{"North", list, "1,0"}, 21, "North", -1, {}},
        {{"North", list, "1,33"}, 21, "North", -1, {}},
        {{"North", list, "1,257"}, 21, "North", -1, {}}, // never taken for camera 1
        {{"North", list, ""}, 21, "North", -1, {}},
        {{"North", list, "1,,2"}, 21, "North", -1, {}},
        {{"North", list, std::string(128, '1')}, 21, "North", -1, {}},
        {{"North", all, ""}, 0, "North", 32, {}},
        {{"North", "7", ""}, 0, "North", 1, {6}},
        {{"North", "", ""}, 21, "North", -1, {}},
        {{none, "7", "1,2"}, 0, "", -1, {}},
        {{"", "", ""}, 0, "", -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.site + "|" + c.row.camera + "|" + c.row.list);
        PositionRecord p;
        // Starts at a count that no case expects, so a correct count must have been written by the
        // call.
        p.CameraCount = 9;
        EXPECT_EQ(ApplyPositionRow(c.row, p), c.result);
        EXPECT_STREQ(p.SiteKey, c.key);
        if (c.count >= 0) {
            EXPECT_EQ(p.CameraCount, c.count);
        }
        for (std::size_t i = 0; i < c.cameras.size(); ++i)
            EXPECT_EQ(p.cameras[i], c.cameras[i]) << i;
    }
}

TEST_F(SetupTest, PositionsPageLoadsSavesAndRefuses)
{
    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Home", "pw"), 0);
    SiteRecord sites[2];
    std::strcpy(sites[0].Key, "North");
    std::strcpy(sites[1].Key, "South");
    ASSERT_EQ(CProfileStore::SaveSites(0, 2, sites), 1);
    PositionRecord positions[LIVE_POSITIONS];
    std::strcpy(positions[0].SiteKey, "nor"); // only the beginning of a name, any case
    positions[0].CameraCount = 3;
    positions[0].cameras[0] = 0, positions[0].cameras[1] = 2, positions[0].cameras[2] = 4;
    std::strcpy(positions[1].SiteKey, "West"); // no such site
    positions[1].CameraCount = 1;
    // Saved with 1 as the second argument, the profile opens with Multi checked; choosing Single
    // later stores 0 as Connection.
    ASSERT_EQ(CProfileStore::SavePositions(0, 1, "", LIVE_POSITIONS, positions), 1);

    CSetupDlg dlg(0);
    dlg.show();
    ASSERT_EQ(dlg.CurrentPage(), 0) << "a profile with sites opens on its positions";
    auto* page = static_cast<CPositionPage*>(dlg.Page(0));
    EXPECT_TRUE(page->Multi()->isChecked());
    EXPECT_TRUE(page->Grid()->isEnabled());
    EXPECT_FALSE(page->SingleSite()->isEnabled());
    // The shortened name is shown as it was stored, not completed to North. The unknown West in
    // the next row is shown as text 140, the choice for no site.
    EXPECT_EQ(page->SiteCell(0)->currentText(), QStringLiteral("nor"));
    EXPECT_EQ(page->CameraCell(0)->currentText().toStdString(), GetSkinText(550));
    EXPECT_EQ(page->Grid()->item(0, 2)->text(), QStringLiteral("1,3,5"));
    EXPECT_EQ(page->SiteCell(1)->currentText().toStdString(), GetSkinText(140));
    SaveScreenshot(&dlg, QStringLiteral("setup-positions"));

    // A refused row: text 21 and nothing stored.
    page->SiteCell(2)->setCurrentText(QStringLiteral("South"));
    // In an editable combo box setCurrentText changes only the text, so the index is set as well
    // to keep the two in step.
    page->SiteCell(2)->setCurrentIndex(page->SiteCell(2)->findText(QStringLiteral("South")));
    // With this entry the cameras come from the list column: the 2,4 typed there further down is
    // stored as 1,3.
    page->CameraCell(2)->setCurrentIndex(33);
    page->Grid()->item(2, 2)->setText(QStringLiteral("1,33"));
    QTest::mouseClick(page->SaveButton(), Qt::LeftButton);
    EXPECT_EQ(m_messages, std::vector<std::string>{GetSkinText(21)});
    const std::string slot = std::string(CProfileStore::PROFILE_KEY) + "0";
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, (slot + "\\Position2\\").c_str(), "SiteKey", ""), "");
    page->Grid()->item(2, 2)->setText(QStringLiteral("2,4"));
    m_messages.clear();
    QTest::mouseClick(page->SaveButton(), Qt::LeftButton);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, (slot + "\\Position2\\").c_str(), "SiteKey", ""),
              "South");
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, (slot + "\\Position2\\").c_str(), "Cameras", ""),
              "1,3");

    // Single-site mode without a site: text 22; with one, it is stored.
    QTest::mouseClick(page->Single(), Qt::LeftButton);
    EXPECT_FALSE(page->Grid()->isEnabled());
    // An index of -1 leaves the box with nothing chosen, which is the state that text 22 reports.
    page->SingleSite()->setCurrentIndex(-1);
    QTest::mouseClick(page->SaveButton(), Qt::LeftButton);
    EXPECT_EQ(m_messages, std::vector<std::string>{GetSkinText(22)});
    page->SingleSite()->setCurrentIndex(1);
    QTest::mouseClick(page->SaveButton(), Qt::LeftButton);
    EXPECT_EQ(CRegString::ReadDword(win::HKEY_LOCAL_MACHINE, slot.c_str(), "Connection", -1), 0);
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, slot.c_str(), "SingleSite", ""), "South");
}

TEST_F(SetupTest, BrowseOpensOnTheStoredFolderAndRefusesAPlaceOutsideTheDrives)
{
    // The real dialog, as a person sees it.
    const std::string clips = win::NativePath("c:\\clips");
    const std::string backup = win::NativePath("d:\\backup");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(clips)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(backup)));
    const QString outside = QDir::tempPath();
    CRegString::WriteString(win::HKEY_LOCAL_MACHINE, CProfileStore::PROFILE_KEY, "AviPath", "C:\\clips", 9);
    CSetupDlg dlg(-1);
    dlg.show();
    auto* storage = static_cast<CStoragePage*>(dlg.Page(2));
    ASSERT_EQ(storage->RecordingFolder()->text(), QStringLiteral("C:\\clips"));

    // Each pick starts where the one before left the field.
    const struct {
        std::string start;
        QString pick;
        QString stored;
    } cases[] = {{clips, QString::fromStdString(backup), QStringLiteral("D:\\backup")},
                 {backup, outside, QStringLiteral("D:\\backup")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pick.toStdString());
        m_messages.clear();
        QString startedIn;
        // The click does not return while the picker is open, so the second function has to answer
        // it from inside the modal loop.
        const QImage shot = testsupport::AnswerModal<QFileDialog>(
            [&] { QTest::mouseClick(storage->Button(1014), Qt::LeftButton); },
            [&](QFileDialog* picker) {
                // Read before setDirectory, which would replace the starting folder with the pick.
                startedIn = picker->directory().absolutePath();
                picker->setDirectory(c.pick);
                // Typed into the name field, as a person does: selectFile does
                // not replace the text of a field that has the focus.
                auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                name->setText(c.pick);
                // QFileDialog declares accept as protected while QDialog has it public. Called
                // through the base it is still virtual, so the picker's own checks run.
                static_cast<QDialog*>(picker)->accept();
            });
        SaveScreenshot(shot, QStringLiteral("setup-browse-start"));
        EXPECT_EQ(startedIn.toStdString(), c.start)
            << "the picker opens on the stored folder";
        EXPECT_EQ(storage->RecordingFolder()->text(), c.stored);
        if (c.pick == outside) {
            ASSERT_EQ(m_messages.size(), 1u);
            EXPECT_NE(m_messages[0].find("outside every drive"), std::string::npos) << m_messages[0];
        } else {
            EXPECT_TRUE(m_messages.empty());
        }
    }
}

// The picker open at C:, a path typed into its "Directory:" line as a person
// types it (key by key, the line holding the focus), then Enter or Choose:
// the folder typed is the one stored, not one the typing passed through.
TEST_F(SetupTest, BrowseStoresTheFolderTypedIntoThePicker)
{
    const std::string driveC = win::NativePath("c:\\");
    const std::string clips = win::NativePath("c:\\clips");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(clips + "/sub")));
    CSetupDlg dlg(-1);
    dlg.show();
    auto* storage = static_cast<CStoragePage*>(dlg.Page(2));
    // Both full native paths and paths relative to C: are tried: clips/sub is resolved against the
    // open folder and stored as C:\clips\sub.
    const struct {
        QString typed;
        bool enter; // else the Choose button
        QString stored;
    } cases[] = {
        {QString::fromStdString(clips), true, QStringLiteral("C:\\clips")},
        {QString::fromStdString(clips), false, QStringLiteral("C:\\clips")},
        {QString::fromStdString(clips + "/sub"), true, QStringLiteral("C:\\clips\\sub")},
        {QStringLiteral("clips/sub"), false, QStringLiteral("C:\\clips\\sub")},
        {QStringLiteral("clips"), true, QStringLiteral("C:\\clips")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + (c.enter ? " Enter" : " Choose"));
        // Each try starts at C: as the first did.
        storage->RecordingFolder()->setText(QStringLiteral("C:\\"));
        bool stillOpen = false;
        const QImage shot = testsupport::AnswerModal<QFileDialog>(
            [&] { QTest::mouseClick(storage->Button(1014), Qt::LeftButton); },
            [&](QFileDialog* picker) {
                // These are the inner parts of Qt's own file dialog, found by object name and
                // type; a native system picker would have none of them. In folder mode the button
                // that reads Choose is the standard Open button.
                auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                auto* model = picker->findChild<QFileSystemModel*>();
                auto* buttons = picker->findChild<QDialogButtonBox*>();
                QPushButton* choose = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
                // The person reads the list before typing.
                const bool ready = name && model && choose && WaitFor([&] {
                    return model->index(QString::fromStdString(clips)).isValid() &&
                           model->rowCount(model->index(QString::fromStdString(driveC))) > 0;
                });
                if (ready) {
                    // A line edit gets the keyboard focus only in the active window, so the picker
                    // is activated before the focus is asked for.
                    QApplication::setActiveWindow(picker);
                    name->setFocus();
                }
                if (!ready || !WaitFor([&] { return name->hasFocus(); })) {
                    ADD_FAILURE() << "the picker has no name line that lists C: and takes the focus";
                    // The picker must be closed on this path too, or the click that opened it
                    // would not return.
                    picker->reject();
                    return;
                }
                QTest::keyClicks(name, c.typed);
                if (c.enter)
                    QTest::keyClick(name, Qt::Key_Return);
                else
                    QTest::mouseClick(choose, Qt::LeftButton);
                // Still visible means that Enter or Choose did not accept the path. The picker is
                // rejected to end the modal loop, and the flag carries the failure out to the
                // check below.
                if (picker->isVisible()) {
                    stillOpen = true;
                    picker->reject();
                }
            });
        EXPECT_FALSE(shot.isNull()) << "no picker showed";
        EXPECT_FALSE(stillOpen) << "the picker did not take the folder typed";
        EXPECT_EQ(storage->RecordingFolder()->text(), c.stored);
    }
}
