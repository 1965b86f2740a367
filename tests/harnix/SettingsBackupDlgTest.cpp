// The settings backup popup, as a person uses it: a folder picked, a name
// typed, Back up pressed; a file chosen, Restore pressed. Checked in the real
// settings file, the registry user list of the test's data root, and in
// remote setup the working copies downloaded from a recorder.

#include "SettingsBackupDlg.h"

#include "HarnixTestSupport.h"
#include "Paths.h"
#include "SettingApp.h"
#include "SkinEdit.h"
#include "SkinLabel.h"
#include "UserFile.h"
#include "UserList.h"
#include "internal/AtomicFile.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <cstring>
#include <sys/stat.h>

namespace {

// Drives the backup popup through its controls and compares what ends up in the backup file, the
// settings file and the user list. SetUp() writes known settings and two users; MakeBackup() turns
// them into set1.bak, which tests then change or restore after altering the current state. Message
// boxes are answered by a CModalDriver, which has to exist before the click that raises them. The
// remote tests point theApp at working copies instead, while Settings() keeps reading the PC's own
// file.
constexpr char kSettingsPath[] = "C:\\WINDOWS\\CressikCam.dat";
const std::string kText = "[SYSTEM]\r\nVersion_type=DVR-16\r\nDVR_NAME=Front desk\r\n";

USERINFO User(const char* name, const char* password, int level)
{
    // Zeroed first, so unused bytes and fields are defined. The copies below do not check lengths;
    // names and passwords must fit their arrays.
    USERINFO u{};
    std::strcpy(u.szName, name);
    std::strcpy(u.szPassword, password);
    u.nLevel = level;
    for (int c = 0; c < 16; ++c)
        u.nChannels[c] = 1;
    return u;
}

class SettingsBackupDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        theApp.m_nChannelCount = 16;
        theApp.m_strSettingsPath = kSettingsPath;
        std::strcpy(theApp.m_szVersionType, "DVR-16");
        win::EnsureDirectory(win::NativePath("C:\\WINDOWS\\"));
        win::EnsureDirectory(win::NativePath("D:\\bk\\"));
        WriteSettings(kText);
        // The order matters: UserNames() and the remote test expect admin first and night second
        // after a restore.
        const USERINFO users[2] = {User("admin", "a-secret", USER_LEVEL_ADMIN), User("night", "n1ght", USER_LEVEL_USER)};
        ASSERT_EQ(userlist::WriteUsers(win::HKEY_CURRENT_USER, users, 2, 16), 1);
    }
    void TearDown() override { harnixtest::ResetApp(); }

    static void WriteSettings(const std::string& text)
    {
        // An assertion in a helper leaves only the helper, not the test that called it.
        ASSERT_TRUE(win::internal::WriteFileAtomic(win::NativePath(kSettingsPath), text, 0600));
    }
    static std::string Settings()
    {
        std::string text;
        // Reads the fixed path, not theApp.m_strSettingsPath, so in remote setup it still shows
        // the PC's own settings.
        win::internal::ReadWholeFile(win::NativePath(kSettingsPath), text);
        return text;
    }
    static std::vector<std::string> UserNames()
    {
        // Sized for the largest list, since ReadUsers gets a bare pointer and no buffer size.
        std::vector<USERINFO> users(MAX_USER);
        const int n = userlist::ReadUsers(win::HKEY_CURRENT_USER, users.data(), 16, userlist::ChannelRule::Store);
        std::vector<std::string> names;
        // Name and password are joined, as in "night/n1ght", so one comparison covers both. A
        // count of 0 or less gives an empty list.
        for (int i = 0; i < n; ++i)
            names.push_back(std::string(users[static_cast<size_t>(i)].szName) + "/" +
                            users[static_cast<size_t>(i)].szPassword);
        return names;
    }
    static void Click(CSettingsBackupDlg& dlg, int id)
    {
        QWidget* w = dlg.Control(id);
        // Control() returns a plain widget pointer; the id in the message tells which control was
        // not found.
        ASSERT_NE(w, nullptr) << id;
        harnixtest::ClickAndSettle(w);
    }
    static void SetLabel(CSettingsBackupDlg& dlg, int id, const char* text)
    {
        auto* label = qobject_cast<CSkinLabel*>(dlg.Control(id));
        ASSERT_NE(label, nullptr) << id;
        label->SetText(text, win::TRUE);
    }
    static void Open(CSettingsBackupDlg& dlg)
    {
        dlg.OnInitDialog();
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    // A backup of the current state as D:\bk\set1.bak, made through the popup.
    static void MakeBackup()
    {
        CSettingsBackupDlg dlg;
        Open(dlg);
        // Given without a closing backslash on purpose: the path checked below must still come out
        // as D:\bk\set1.bak.
        SetLabel(dlg, CSettingsBackupDlg::kBackupFolder, "D:\\bk");
        auto* edit = qobject_cast<CSkinEdit*>(dlg.Control(CSettingsBackupDlg::kBackupName));
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit->LineEdit(), "set1");
        // Created before the click, because the "Finish" message appears while the click is being
        // handled.
        harnixtest::CModalDriver driver;
        Click(dlg, CSettingsBackupDlg::kBackup);
        EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{"Finish"});
        EXPECT_EQ(dlg.GetBackupPath(), "D:\\bk\\set1.bak");
        dlg.DestroyWindow();
    }
    static std::string BackupBytes()
    {
        std::string bytes;
        win::internal::ReadWholeFile(win::NativePath("D:\\bk\\set1.bak"), bytes);
        return bytes;
    }
    static void PutBackup(const std::string& bytes)
    {
        ASSERT_TRUE(win::internal::WriteFileAtomic(win::NativePath("D:\\bk\\set1.bak"), bytes, 0600));
    }
    // Restores D:\bk\set1.bak; the messages shown.
    static std::vector<std::string> Restore(CSettingsBackupDlg& dlg)
    {
        // Here the folder ends in a backslash and the name has no extension, the form the two
        // pickers leave in the labels.
        SetLabel(dlg, CSettingsBackupDlg::kRestoreFolder, "D:\\bk\\");
        SetLabel(dlg, CSettingsBackupDlg::kRestoreName, "set1");
        harnixtest::CModalDriver driver;
        Click(dlg, CSettingsBackupDlg::kRestore);
        return driver.MessageTexts();
    }
};

TEST_F(SettingsBackupDlgTest, BackupWritesAPrivateFileOfTheSettingsAndUsers)
{
    MakeBackup();
    const std::string bytes = BackupBytes();
    // The file is an 80-byte header, the settings text and 636 bytes per user. With 52 bytes of
    // text and two users that is 80 + 52 + 1272 = 1404.
    ASSERT_EQ(bytes.size(), 80 + kText.size() + 636 * 2);
    EXPECT_EQ(bytes.substr(80, kText.size()), kText);
    // The text before it is stored as it is, but a password must not be readable in the file.
    EXPECT_EQ(bytes.find("a-secret"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat(win::NativePath("D:\\bk\\set1.bak").c_str(), &st), 0);
    // Only the owner may read or write the file, since it carries the user list.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsBackupDlgTest, FolderPickerAndMissingNameSayWhatIsMissing)
{
    CSettingsBackupDlg dlg;
    Open(dlg);
    harnixtest::CModalDriver driver;
    // The step is queued before the click, because the picker is modal and has to be answered from
    // inside it.
    driver.Then<QFileDialog>([](QWidget* w) {
        auto* dialog = static_cast<QFileDialog*>(w);
        EXPECT_EQ(dialog->windowTitle(), "Select a backup folder ");
        const QString native = QString::fromStdString(win::NativePath("D:\\bk"));
        dialog->setDirectory(native);
        dialog->selectFile(native);
        // Queued, so the dialog closes after this step has returned and not in the middle of it.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    Click(dlg, CSettingsBackupDlg::kPickBackupFolder);
    EXPECT_TRUE(driver.AllStepsDone());
    EXPECT_EQ(qobject_cast<CSkinLabel*>(dlg.Control(CSettingsBackupDlg::kBackupFolder))->GetText(), "D:\\bk\\");
    EXPECT_TRUE(harnixtest::SaveScreenshot(dlg, "popup-settings-backup.png"));
    // The folder is set by now but no name is typed, so the message is about the name.
    Click(dlg, CSettingsBackupDlg::kBackup);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{"Select a backup file"});
    Click(dlg, CSettingsBackupDlg::kRestore);
    // The driver keeps the texts of the earlier click too, so only the last one belongs to
    // Restore.
    EXPECT_EQ(driver.MessageTexts().back(), "Select the Restore File");
    dlg.DestroyWindow();
}

TEST_F(SettingsBackupDlgTest, RestorePutsBothBackAndTellsTheRecorder)
{
    MakeBackup();
    // Afterwards the settings grow and a user goes.
    WriteSettings(kText + "EXTRA=" + std::string(500, 'x') + "\r\n");
    // Replaces the whole list, so admin and night can only come back from the backup.
    const USERINFO only = User("temp", "t", USER_LEVEL_GUEST);
    ASSERT_EQ(userlist::WriteUsers(win::HKEY_CURRENT_USER, &only, 1, 16), 1);

    CSettingsBackupDlg dlg;
    Open(dlg);
    {
        // Only one driver may answer the restore's messages: this one goes first.
        harnixtest::CModalDriver picker;
        picker.Then<QFileDialog>([](QWidget* w) {
            auto* dialog = static_cast<QFileDialog*>(w);
            EXPECT_EQ(dialog->windowTitle(), "select restore file");
            EXPECT_EQ(dialog->nameFilters(), (QStringList{"backup file (*.bak)", "All files (*)"}));
            // Any file of that name will do: the ".bak" beside it is restored.
            const QString chosen = QString::fromStdString(win::NativePath("D:\\bk\\set1.txt"));
            // The backup filter would hide a .txt file, so the wider filter has to be chosen
            // first.
            dialog->selectNameFilter("All files (*)");
            dialog->setDirectory(QString::fromStdString(win::NativePath("D:\\bk")));
            dialog->selectFile(chosen);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        // The content is deliberately no backup: the "Finish" further down is possible only if
        // set1.bak was read instead.
        ASSERT_TRUE(win::internal::WriteFileAtomic(win::NativePath("D:\\bk\\set1.txt"), "not a backup"));
        Click(dlg, CSettingsBackupDlg::kPickRestoreFile);
        ASSERT_TRUE(picker.AllStepsDone());
    }
    EXPECT_EQ(qobject_cast<CSkinLabel*>(dlg.Control(CSettingsBackupDlg::kRestoreName))->GetText(), "set1");

    harnixtest::CModalDriver driver;
    Click(dlg, CSettingsBackupDlg::kRestore);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{"Finish"});
    EXPECT_EQ(Settings(), kText) << "the shorter text leaves nothing of the old one";
    EXPECT_EQ(UserNames(), (std::vector<std::string>{"admin/a-secret", "night/n1ght"}));
    EXPECT_EQ(dlg.GetRestored(), 1);
    // The upload test of remote setup raises these same two flags before it leaves the window to
    // have both files sent.
    EXPECT_TRUE(theApp.m_bSettingsChanged.load());
    EXPECT_TRUE(theApp.m_bUsersChanged.load());
    // After a restore, closing with Escape still ends in IDOK, so the caller learns that something
    // changed.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), win::IDOK);
}

TEST_F(SettingsBackupDlgTest, DamagedBackupsWriteNothing)
{
    MakeBackup();
    const std::string good = BackupBytes();
    // Differs from the text in the backup, so a restore that wrote the settings despite the damage
    // would show.
    const std::string changedText = kText + "LATER=1\r\n";
    WriteSettings(changedText);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        std::vector<std::string> messages;
    };
    // The user count is a 4-byte integer at offset 24 of the header, written here in the machine's
    // own byte order.
    auto setCount = [](int count) { return [count](std::string& b) { std::memcpy(b.data() + 24, &count, 4); }; };
    // When version and magic are both damaged, the version message is expected, so the version is
    // checked first. Cutting the file to 60 bytes leaves less than the 80-byte header. The blank
    // name zeroes bytes 132 to 331, the start of the first user's record, and brings two messages
    // in that order.
    const Case cases[] = {
        {"203 users", setCount(203), {"User Data Read fail"}},
        {"-1 users", setCount(-1), {"User Data Read fail"}},
        {"version and magic", [](std::string& b) { b[28] = 'X'; b[0] = 'X'; }, {"This backup belongs to another version of the recorder and cannot be restored."}},
        {"magic", [](std::string& b) { b[1] = 'X'; }, {"the xx.bak file is not the DVR of information"}},
        {"short", [](std::string& b) { b.resize(60); }, {"DVR_Setting Data Read Fail"}},
        {"blank name", [](std::string& b) { std::memset(b.data() + 80 + kText.size(), 0, 200); },
         {"Base64Decoder::Put() -- 0 length received", "User Data Read fail"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that damage does not add up.
        std::string bytes = good;
        c.damage(bytes);
        PutBackup(bytes);
        CSettingsBackupDlg dlg;
        Open(dlg);
        EXPECT_EQ(Restore(dlg), c.messages);
        EXPECT_EQ(dlg.GetRestored(), 0);
        EXPECT_EQ(Settings(), changedText);
        EXPECT_EQ(UserNames(), (std::vector<std::string>{"admin/a-secret", "night/n1ght"}));
        EXPECT_FALSE(theApp.m_bSettingsChanged.load());
        // Enter closes the popup; without a restore that is Cancel.
        QTest::keyClick(&dlg, Qt::Key_Return);
        EXPECT_EQ(dlg.result(), win::IDCANCEL);
    }
}

TEST_F(SettingsBackupDlgTest, RemoteSetupWorksOnTheRecordersCopies)
{
    MakeBackup();
    // Taken before the paths change, to compare with at the end.
    const std::string local = Settings();
    theApp.m_nStartMode = START_MODE_REMOTE;
    theApp.m_strSettingsPath = "C:\\WINDOWS\\CressikCam.tmp";
    theApp.m_strUserFilePath = "C:\\WINDOWS\\user.tmp";
    // Not yet downloaded: neither side can act.
    {
        CSettingsBackupDlg dlg;
        Open(dlg);
        EXPECT_FALSE(dlg.Control(CSettingsBackupDlg::kBackup)->isEnabled());
        EXPECT_FALSE(dlg.Control(CSettingsBackupDlg::kRestore)->isEnabled());
        dlg.DestroyWindow();
    }
    // With a channel count known the popup can act; at the first opening above, without it, both
    // buttons were disabled.
    theApp.m_nRemoteChannels = 16;
    ASSERT_TRUE(win::internal::WriteFileAtomic(win::NativePath("C:\\WINDOWS\\CressikCam.tmp"), "[SYSTEM]\r\n", 0600));
    // A user who is not in the backup, so the two users read back below must come from the
    // restore.
    const USERINFO remote = User("remote", "r", USER_LEVEL_ADMIN);
    ASSERT_TRUE(WriteUserFileAt("C:\\WINDOWS\\user.tmp", &remote, 1, 16));

    CSettingsBackupDlg dlg;
    Open(dlg);
    EXPECT_EQ(Restore(dlg), std::vector<std::string>{"Finish"});
    std::string copy;
    ASSERT_TRUE(win::internal::ReadWholeFile(win::NativePath("C:\\WINDOWS\\CressikCam.tmp"), copy));
    EXPECT_EQ(copy, kText);
    std::vector<USERINFO> users(MAX_USER);
    int count = 0;
    ASSERT_EQ(ReadUserFileAt("C:\\WINDOWS\\user.tmp", 16, users.data(), count), EUserFileRead::Ok);
    ASSERT_EQ(count, 2);
    // The second record, which shows that the order of the backup is kept as well.
    EXPECT_STREQ(users[1].szName, "night");
    // This PC's own files are not touched.
    EXPECT_EQ(Settings(), local);
    dlg.DestroyWindow();
}

TEST_F(SettingsBackupDlgTest, AUserFileThatCannotBeWrittenLeavesTheSettingsAsTheyWere)
{
    MakeBackup();
    theApp.m_nStartMode = START_MODE_REMOTE;
    theApp.m_nRemoteChannels = 16;
    theApp.m_strSettingsPath = "C:\\WINDOWS\\CressikCam.tmp";
    theApp.m_strUserFilePath = "C:\\WINDOWS\\user.tmp";
    ASSERT_TRUE(win::internal::WriteFileAtomic(win::NativePath("C:\\WINDOWS\\CressikCam.tmp"), "[OLD]\r\n", 0600));
    // A folder where the user file should be: it cannot be replaced.
    win::EnsureDirectory(win::NativePath("C:\\WINDOWS\\user.tmp") + "/blocked");

    CSettingsBackupDlg dlg;
    Open(dlg);
    // One message about the failed write and no "Finish": the restore counts as a whole or not at
    // all.
    EXPECT_EQ(Restore(dlg), std::vector<std::string>{"the file write fail"});
    std::string copy;
    ASSERT_TRUE(win::internal::ReadWholeFile(win::NativePath("C:\\WINDOWS\\CressikCam.tmp"), copy));
    // The settings copy must not be replaced before the user file has been written, or the two
    // would no longer belong together.
    EXPECT_EQ(copy, "[OLD]\r\n");
    // access() returns 0 when the file exists, so this checks that no ".restore" file is left
    // beside the settings copy.
    EXPECT_FALSE(::access((win::NativePath("C:\\WINDOWS\\CressikCam.tmp") + ".restore").c_str(), F_OK) == 0);
    EXPECT_EQ(dlg.GetRestored(), 0);
    dlg.DestroyWindow();
}

} // namespace
