#pragma once

// The settings backup popup of the general page: saves the settings file and
// the user list into one ".bak" file and puts both back from one. Outside
// remote setup it works on this PC's settings file and registry user list;
// in remote setup on the working copies downloaded from the recorder (the
// settings copy and "user.tmp"), which go back to the recorder when the
// program ends.
//
// A restore is all or nothing: the file is checked whole first, then the new
// settings text is written beside the settings file, the users are put back,
// and only then does the new text replace the settings file. Backup files
// are private to their owner (0600): they carry passwords under coding that
// protects little.
//
// However it is closed (its button, Enter, Escape), the popup ends with OK
// when its last restore succeeded, so that the page closes without saving
// over what was restored.

#include "SettingsBackupFile.h"
#include "ControlPopup.h"

#include <map>
#include <string>

class CSkinButton;
class CSkinEdit;
class CSkinLabel;
class CSkinPanel;

class CSettingsBackupDlg : public CControlPopup {
    Q_OBJECT
public:
    static constexpr int kBackground = 4083;
    static constexpr int kBackupFrame = 4084;
    static constexpr int kRestoreFrame = 4085;
    static constexpr int kClose = 4086;
    static constexpr int kBackupFolder = 4091;
    static constexpr int kBackupName = 4092;
    static constexpr int kRestoreFolder = 4093;
    static constexpr int kRestoreName = 4094;
    static constexpr int kPickBackupFolder = 4097;
    static constexpr int kBackup = 4098;
    static constexpr int kPickRestoreFile = 4099;
    static constexpr int kRestore = 4100;
    static constexpr int kWidth = 434;
    static constexpr int kHeight = 330;
    static constexpr int kTextVersionMismatch = 814;

    // Built-in texts of this popup.
    static constexpr const char* kMsgUserReadFail = "User Data Read fail";
    static constexpr const char* kMsgSelectBackup = "Select a backup file";
    static constexpr const char* kMsgSettingsReadFail = "DVR_Setting Data Read Fail";
    static constexpr const char* kMsgFinish = "Finish";
    static constexpr const char* kMsgSelectRestore = "Select the Restore File";
    static constexpr const char* kMsgOpenFail = "the file open fail";
    static constexpr const char* kMsgNotBackup = "the xx.bak file is not the DVR of information";
    static constexpr const char* kMsgWriteFail = "the file write fail";
    static constexpr const char* kMsgNotDownloaded = "The recorder's settings have not been received yet";

    explicit CSettingsBackupDlg(QWidget* parent = nullptr);
    ~CSettingsBackupDlg() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    win::BOOL OnCommand(int id, int code) override;
    void OnOK() override;
    void OnCancel() override;
    bool SwallowsEnterAndEscape() const override { return false; }

    void OnBrowseBackupFolder();
    void OnChooseRestoreFile();
    void OnBackup();
    void OnRestore();

    int GetRestored() const { return m_nRestored; }
    const std::string& GetSettingsPath() const { return m_strSettingsPath; }
    const std::string& GetBackupPath() const { return m_strBackupPath; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The result every way of closing gives.
    void Close();
    // Where the users come from and go to: the registry list, or in remote
    // setup the recorder's user file. False (with a message) when they
    // cannot be read.
    bool ReadUsers(std::vector<USERINFO>& users);
    bool WriteUsers(const std::vector<USERINFO>& users);
    bool CanStore(const USERINFO& user) const;
    // In remote setup the working copies exist only once the download is complete.
    bool RemoteReady();
    void Message(const char* text, win::UINT icon = 0);

    std::string m_strSettingsPath;
    std::string m_strBackupPath;
    std::string m_strRestorePath;
    int m_nRestored = 0;
};
