/*
 * Saves the settings file and the user list into one backup file and puts both back. A backup runs
 * from ReadUsers through settingsbackup::BuildBackup to an atomic write; a restore runs from the
 * chosen file through settingsbackup::ParseBackup to WriteUsers and a rename over the settings
 * file. theApp.m_nStartMode decides whether the users live in the registry or in the recorder's
 * user file, and OnInitDialog has to set m_strSettingsPath before either direction runs. The
 * chosen folders and names are kept in the controls themselves, and m_nRestored carries the
 * outcome of the last restore to Close.
 */
#include "SettingsBackupDlg.h"

#include "Coder.h"
#include "DefaultCrypto.h"
#include "Gdi.h"
#include "InstallationSettings.h"
#include "KeyGenerator.h"
#include "Paths.h"
#include "scrambler/RegString.h"
#include "SettingApp.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinEdit.h"
#include "SkinFactory.h"
#include "SkinLabel.h"
#include "SkinMessageBox.h"
#include "SkinPanel.h"
#include "UserFile.h"
#include "UserList.h"
#include "UserRegistry.h"
#include "Vinchar.h"
#include "internal/AtomicFile.h"

#include <QKeyEvent>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSet = VINCHAR_SET_PAGES;

// Returns true only when all bytes were written, flushed and closed without error. After false a
// partly written file may remain, which the caller has to unlink.
bool WriteNewFile(const std::string& native, const std::string& bytes)
{
    // The mode given to open counts only for a file it creates, so the fchmod below also narrows a
    // leftover file of the same name.
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    size_t done = 0;
    // write may take fewer bytes than asked, so each round goes on at the first byte not yet
    // written. After an error done stays below the size, which the check below turns into false.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // The flush comes before the caller's rename, so that the settings file's name does not come
    // to stand for data that has not reached the disk.
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    // close stands on the left so that the descriptor is released even when the writing failed.
    return ::close(fd) == 0 && ok;
}

// Overwrites names and passwords before dropping them, since clear alone would leave them in the
// vector's memory. The volatile pointer keeps the compiler from leaving out writes that nothing
// reads. An empty vector is allowed.
void Wipe(std::vector<USERINFO>& users)
{
    for (USERINFO& u : users) {
        volatile char* p = reinterpret_cast<char*>(&u);
        for (size_t i = 0; i < sizeof u; ++i)
            p[i] = 0;
    }
    users.clear();
}

} // namespace

CSettingsBackupDlg::CSettingsBackupDlg(QWidget* parent) : CControlPopup(parent) {}

CSettingsBackupDlg::~CSettingsBackupDlg() = default;

win::BOOL CSettingsBackupDlg::OnInitDialog()
{
    CControlPopup::OnInitDialog();
    TakeBackground(kBackground, kSet);
    resize(kWidth, kHeight);
    // The settings file the page edits: this PC's, or in remote setup the
    // recorder's working copy.
    m_strSettingsPath = theApp.m_strSettingsPath;
    // Without a path from the application the settings file is looked for in the Windows
    // directory.
    if (m_strSettingsPath.empty()) {
        char folder[win::_MAX_PATH] = {};
        win::GetWindowsDirectoryA(folder, sizeof folder);
        m_strSettingsPath = std::string(folder) + "\\CressikCam.dat";
    }
    // The ciphers need the user's key container; a failure shows later, when
    // a field is coded.
    try {
        KeyGenerator generator;
    } catch (const DefaultCrypto::CryptoException&) {
    }
    CreateControls();
    return win::TRUE;
}

void CSettingsBackupDlg::CreateControls()
{
    using skinfactory::EFaceSource;
    // A second call must not build a second set of controls under the same ids.
    if (HasControls())
        return;
    Keep(kBackupFrame, skinfactory::MakePanel(this, kBackupFrame, kSet, 802));
    Keep(kRestoreFrame, skinfactory::MakePanel(this, kRestoreFrame, kSet, 803));
    Keep(kClose, skinfactory::MakeButton(this, kClose, kSet, 228, EFaceSource::Common));
    Keep(kPickBackupFolder, skinfactory::MakeButton(this, kPickBackupFolder, kSet, 330, EFaceSource::Common));
    Keep(kBackup, skinfactory::MakeButton(this, kBackup, kSet, 806, EFaceSource::Common));
    Keep(kPickRestoreFile, skinfactory::MakeButton(this, kPickRestoreFile, kSet, 330, EFaceSource::Common));
    Keep(kRestore, skinfactory::MakeButton(this, kRestore, kSet, 807, EFaceSource::Common));
    // Pairs of control id and text number; the backup and restore halves share their texts, as
    // 4087 and 4089 both show text 548.
    const std::pair<int, int> captions[] = {{4087, 548}, {4089, 548}, {4088, 804}, {4090, 804}, {4095, 805}, {4096, 805}};
    for (const auto& [id, text] : captions)
        Keep(id, skinfactory::MakeLabel(this, id, kSet, text));
    for (const int id : {kBackupFolder, kRestoreFolder, kRestoreName}) {
        if (CSkinLabel* label = skinfactory::MakeLabel(this, id, kSet, 0, 1, win::TRUE)) {
            // Black on white unless the lookup puts other colours in.
            win::COLORREF text = 0, back = 0xFFFFFF;
            Vinchar_GetItemColors(id, &text, &back, kSet);
            label->SetTextColor(text, win::FALSE);
            label->SetBackColor(back, win::FALSE);
            label->SetBackMode(CSkinLabel::BACK_OPAQUE);
            Keep(id, label);
        }
    }
    Keep(kBackupName, skinfactory::MakeEdit(this, kBackupName, kSet));
    // In remote setup nothing can be done until the recorder's files are here.
    if (theApp.m_nStartMode == START_MODE_REMOTE && theApp.m_nRemoteChannels != 16 && theApp.m_nRemoteChannels != 32)
        for (const int id : {kBackup, kRestore})
            if (QWidget* w = Control(id))
                w->setEnabled(false);
}

win::BOOL CSettingsBackupDlg::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return CControlPopup::OnCommand(id, code);
    switch (id) {
    case kClose: Close(); return win::TRUE;
    case kPickBackupFolder: OnBrowseBackupFolder(); return win::TRUE;
    case kBackup: OnBackup(); return win::TRUE;
    case kPickRestoreFile: OnChooseRestoreFile(); return win::TRUE;
    case kRestore: OnRestore(); return win::TRUE;
    default: return CControlPopup::OnCommand(id, code);
    }
}

// OnRestore sets m_nRestored to 0 when it starts and to 1 when it is through, so a good restore
// followed by a failed attempt ends with IDCANCEL.
void CSettingsBackupDlg::Close()
{
    EndDialog(m_nRestored == 1 ? win::IDOK : win::IDCANCEL);
}

void CSettingsBackupDlg::OnOK()
{
    Close();
}

void CSettingsBackupDlg::OnCancel()
{
    Close();
}

void CSettingsBackupDlg::keyPressEvent(QKeyEvent* event)
{
    // Handled here instead of in the base class, so that these keys give the same result as the
    // close button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        Close();
        return;
    }
    CControlPopup::keyPressEvent(event);
}

void CSettingsBackupDlg::Message(const char* text, win::UINT icon)
{
    ShowMessageBox(this, text, win::MB_OK | icon);
}

void CSettingsBackupDlg::OnBrowseBackupFolder()
{
    const auto* current = qobject_cast<CSkinLabel*>(Control(kBackupFolder));
    // The folder now shown is passed along as the current choice. An empty result leaves the label
    // as it is.
    std::string folder = BrowseForDriveFolder(this, "Select a backup folder ", current ? current->GetText() : "");
    if (folder.empty())
        return;
    // The label holds the folder with its closing separator, so "D:\Save" is shown as "D:\Save\".
    if (folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    if (auto* label = qobject_cast<CSkinLabel*>(Control(kBackupFolder)))
        label->SetText(folder.c_str(), win::TRUE);
}

// Splits the chosen file into the two labels that OnRestore joins again with BackupPath.
// "D:\Save\cam.bak" is shown as "D:\Save\" and "cam", and BackupPath puts the ".bak" back.
void CSettingsBackupDlg::OnChooseRestoreFile()
{
    const auto* current = qobject_cast<CSkinLabel*>(Control(kRestoreFolder));
    const std::string chosen = OpenFileName(this, "select restore file",
                                            "backup file (*.bak)|*.bak|All files (*.*)|*.*||", "*.bak",
                                            current ? current->GetText() : "");
    std::string folder, title;
    if (chosen.empty() || !settingsbackup::SplitChosenFile(chosen, folder, title))
        return;
    if (auto* label = qobject_cast<CSkinLabel*>(Control(kRestoreFolder)))
        label->SetText(folder.c_str(), win::TRUE);
    if (auto* label = qobject_cast<CSkinLabel*>(Control(kRestoreName)))
        label->SetText(title.c_str(), win::TRUE);
}

// Outside remote setup there is nothing to wait for. In remote setup a channel count of 16 or 32
// is the sign that the files are here, the same test that CreateControls uses to disable the two
// buttons.
bool CSettingsBackupDlg::RemoteReady()
{
    if (theApp.m_nStartMode != START_MODE_REMOTE)
        return true;
    const int channels = theApp.m_nRemoteChannels.load();
    if (channels == 16 || channels == 32)
        return true;
    Message(kMsgNotDownloaded, win::MB_ICONEXCLAMATION);
    return false;
}

// Shows no message itself: OnBackup reports a failure, while OnRestore only notes that it has no
// old list to put back.
bool CSettingsBackupDlg::ReadUsers(std::vector<USERINFO>& users)
{
    users.clear();
    if (theApp.m_nStartMode == START_MODE_REMOTE) {
        std::vector<USERINFO> buffer(MAX_USER);
        int count = 0;
        if (ReadUserFileAt(theApp.m_strUserFilePath, theApp.m_nRemoteChannels.load(), buffer.data(), count) !=
            EUserFileRead::Ok) {
            // A failed read may have filled part of the buffer, so it is wiped on this path as
            // well.
            Wipe(buffer);
            return false;
        }
        // The buffer always has MAX_USER entries; only the count that was read is passed on, and
        // the buffer's copy is wiped.
        users.assign(buffer.begin(), buffer.begin() + count);
        Wipe(buffer);
        return true;
    }
    CUserRegistry registry;
    registry.SetAllUsers(theApp.m_bAllUsers);
    const int count = registry.ImportUsers(theApp.m_nChannelCount);
    // No buffer together with a count of 0 is a valid empty list. A negative count, or users
    // announced without a buffer, is a failure.
    if (count < 0 || !registry.GetBuffer())
        return count == 0;
    users.assign(registry.GetBuffer(), registry.GetBuffer() + std::min(count, MAX_USER));
    return true;
}

// Writes to the same place ReadUsers reads from, so OnRestore can use it both for the new users
// and for putting the previous ones back.
bool CSettingsBackupDlg::WriteUsers(const std::vector<USERINFO>& users)
{
    const int count = static_cast<int>(users.size());
    if (theApp.m_nStartMode == START_MODE_REMOTE)
        return WriteUserFileAt(theApp.m_strUserFilePath, users.data(), count, theApp.m_nRemoteChannels.load());
    CUserRegistry registry;
    registry.SetAllUsers(theApp.m_bAllUsers);
    return registry.ExportUsers(users.data(), count, theApp.m_nChannelCount) == 1;
}

// ParseBackup asks this for each decoded user, so a user that the registry list cannot hold stops
// the restore before anything is written.
bool CSettingsBackupDlg::CanStore(const USERINFO& user) const
{
    // The user file holds any name and password; the registry list does not.
    return theApp.m_nStartMode == START_MODE_REMOTE || userlist::CanStoreUser(user, CRegString::DefaultKey());
}

// The users are read first, so each later way out has to wipe them.
void CSettingsBackupDlg::OnBackup()
{
    if (!RemoteReady())
        return;
    std::vector<USERINFO> users;
    if (!ReadUsers(users)) {
        Message(kMsgUserReadFail);
        return;
    }
    const auto* folderLabel = qobject_cast<CSkinLabel*>(Control(kBackupFolder));
    const auto* nameEdit = qobject_cast<CSkinEdit*>(Control(kBackupName));
    const std::string folder = folderLabel ? folderLabel->GetText() : std::string();
    const std::string name = nameEdit ? nameEdit->GetWindowText() : std::string();
    // The path comes back empty when the folder or the name is missing, but also when the whole
    // path is too long; both end in the same message.
    const std::string path = settingsbackup::BackupPath(folder, name);
    if (path.empty()) {
        Wipe(users);
        Message(kMsgSelectBackup);
        return;
    }
    std::string text;
    // An empty settings file counts as unreadable, so no backup without settings is made.
    if (!win::internal::ReadWholeFile(win::NativePath(m_strSettingsPath), text) || text.empty()) {
        Wipe(users);
        Message(kMsgSettingsReadFail);
        return;
    }
    ShowWaitCursor();
    std::string bytes;
    try {
        bytes = settingsbackup::BuildBackup(text, users.data(), static_cast<int>(users.size()), theApp.m_szVersionType,
                                            GetBackupPassphrase());
    } catch (const DefaultCrypto::CryptoException& e) {
        Wipe(users);
        ShowMessageBox(this, e.GetMessage().c_str(), win::MB_OK | win::MB_ICONERROR, "Crypto Exception");
        return;
    } catch (const Coder::CoderException& e) {
        Wipe(users);
        ShowMessageBox(this, e.GetMessage().c_str(), win::MB_OK | win::MB_ICONERROR, "CoderException");
        return;
    }
    // From here on the users exist only in coded form in bytes, so the plain list goes before the
    // file is written.
    Wipe(users);
    if (!win::internal::WriteFileAtomic(win::NativePath(path), bytes, 0600, true)) {
        Message(kMsgWriteFail, win::MB_ICONEXCLAMATION);
        return;
    }
    // An existing file keeps its mode through the rename: make it private too.
    ::chmod(win::NativePath(path).c_str(), 0600);
    // Remembered only after the file was written; a failed backup keeps the earlier path.
    m_strBackupPath = path;
    Message(kMsgFinish);
}

// Nothing on disk changes until ParseBackup has accepted the whole file. After that the order is
// pending settings text, users, rename, and each failure undoes the steps before it as far as it
// can.
void CSettingsBackupDlg::OnRestore()
{
    const auto* folderLabel = qobject_cast<CSkinLabel*>(Control(kRestoreFolder));
    const auto* nameLabel = qobject_cast<CSkinLabel*>(Control(kRestoreName));
    const std::string path = settingsbackup::BackupPath(folderLabel ? folderLabel->GetText() : std::string(),
                                                        nameLabel ? nameLabel->GetText() : std::string());
    m_nRestored = 0;
    if (path.empty()) {
        Message(kMsgSelectRestore);
        return;
    }
    if (!RemoteReady())
        return;
    m_strRestorePath = path;
    std::string bytes;
    if (!win::internal::ReadWholeFile(win::NativePath(path), bytes)) {
        Message(kMsgOpenFail);
        return;
    }
    ShowWaitCursor();
    settingsbackup::Content content;
    // content receives settings and users only with the result Ok, so the error cases below have
    // no users to wipe.
    const settingsbackup::ERead result = settingsbackup::ParseBackup(
        bytes, theApp.m_szVersionType, GetBackupPassphrase(), content,
        [this](const USERINFO& user) { return CanStore(user); });
    switch (result) {
    case settingsbackup::ERead::Ok: break;
    case settingsbackup::ERead::VersionMismatch: SkinMessageBox(kTextVersionMismatch, win::MB_OK, nullptr, this); return;
    case settingsbackup::ERead::BadMagic: Message(kMsgNotBackup); return;
    case settingsbackup::ERead::BadSettings: Message(kMsgSettingsReadFail); return;
    case settingsbackup::ERead::BadUsers:
        // Holds the coding error of the first key variant tried. It is empty when the user count
        // was refused or CanStore said no, and then just the general message appears.
        for (const settingsbackup::CodingFailure& f : content.failures)
            ShowMessageBox(this, f.text.c_str(), win::MB_OK | win::MB_ICONERROR, f.caption.c_str());
        Message(kMsgUserReadFail);
        return;
    }

    // The new text waits beside the settings file until the users are in.
    const std::string native = win::NativePath(m_strSettingsPath);
    // In the same folder as the settings file, so the rename stays within one file system and
    // replaces the old file in one step.
    const std::string pending = native + ".restore";
    std::vector<USERINFO> previous;
    // Kept for the case that the rename fails after the new users are in. If the old list cannot
    // be read the restore still goes on, but without a way back for the users.
    const bool hadUsers = ReadUsers(previous);
    if (!WriteNewFile(pending, content.settingsText)) {
        ::unlink(pending.c_str());
        Wipe(previous);
        Wipe(content.users);
        Message(kMsgWriteFail, win::MB_ICONEXCLAMATION);
        return;
    }
    // The users go in before the rename because they can be put back from previous, while the old
    // settings text is gone once it is replaced.
    const bool usersIn = WriteUsers(content.users);
    Wipe(content.users);
    if (!usersIn) {
        ::unlink(pending.c_str());
        Wipe(previous);
        Message(kMsgWriteFail, win::MB_ICONEXCLAMATION);
        return;
    }
    if (::rename(pending.c_str(), native.c_str()) != 0) {
        ::unlink(pending.c_str());
        // The settings file is still the old one here, so the old users are written back to match
        // it.
        if (hadUsers)
            WriteUsers(previous);
        Wipe(previous);
        Message(kMsgWriteFail, win::MB_ICONEXCLAMATION);
        return;
    }
    Wipe(previous);
    // The recorder must hear that both its files changed.
    theApp.m_bSettingsChanged = win::TRUE;
    theApp.m_bUsersChanged = win::TRUE;
    Message(kMsgFinish);
    m_nRestored = 1;
}

