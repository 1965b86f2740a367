#pragma once

// The backup schedule page (page kind 5): up to 20 scheduled backups for the
// backup program (weekdays, time, all or chosen cameras, target folder and
// folder size) and two options of the program itself (start with the system,
// overwrite). Apply and OK write the schedule to the settings file and set or
// remove the backup program's start-up entry ("OstrelBackup" in the Run key).

#include "SettingPage.h"

#include <map>
#include <string>

class CSkinButton;
class CSkinCombo;
class CSkinEdit;
class CSkinLabel;
class CSkinListCtrl;
class CSkinPanel;

class CBackupSchedulePage : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kPageKind = 5;
    static constexpr int kTitleText = 229;

    // Control ids.
    static constexpr int kFirstDay = 8003;  // Sunday; 8009 Saturday
    static constexpr int kStartup = 8010;
    static constexpr int kChooseCameras = 8011;
    static constexpr int kBrowse = 8012;
    static constexpr int kAdd = 8013;
    static constexpr int kModify = 8014;
    static constexpr int kDelete = 8015;
    static constexpr int kMethodSelected = 8018;
    static constexpr int kCameras = 8020;
    static constexpr int kPath = 8021;
    static constexpr int kList = 8022;
    static constexpr int kHour = 8023;
    static constexpr int kMinute = 8024;
    static constexpr int kOverwrite = 8027;
    static constexpr int kMethodAll = 8028;
    static constexpr int kFolderSize = 8031;
    static constexpr int kApply = 1204;

    static constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const char* kRunValue = "OstrelBackup";
    static constexpr int kTextRunKeyFailed = 1909;

    explicit CBackupSchedulePage(QWidget* parent = nullptr);
    ~CBackupSchedulePage() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;
    win::BOOL OnNotify(int id, int code, void* payload) override;
    void OnOK() override;

    void ShowEntry(int index);
    void FillList();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnApply();
    // False (and the user told) when the schedule could not be saved.
    bool SaveSchedule();
    // Sets or removes the Run value; false when the Run key could not be
    // changed (a message has said so).
    bool RegisterBackupProgram(int startup);

    // The list's texts of an entry.
    static std::string DayText(const tagBACKUPENTRY& entry);
    std::string CameraText(const tagBACKUPENTRY& entry, bool forList) const;
    // The Run value: the backup program beside this one, quoted, and " /A".
    static std::string BackupCommand();

    const tagBACKUPENTRY& GetEditEntry() const { return m_edit; }
    int GetEntryCount() const { return m_nEntryCount; }
    int GetCurrentIndex() const { return m_nCurrent; }
    CSkinListCtrl* GetList() const { return m_pList; }

private:
    int ChannelCount() const;
    void ShowControls();
    void SetRow(int row, const tagBACKUPENTRY& entry);
    bool CheckEditEntry();
    void StoreInto(tagBACKUPENTRY& entry) const;
    void ResetLastPositionIfNeeded();
    CSkinButton* Button(int id) const;

    tagBACKUPSETUP* m_pEntries = nullptr;
    tagBACKUPENTRY m_edit{};
    tagBACKUPGENERAL* m_pGeneral = nullptr;
    int m_nEntryCount = 0;
    int m_nCurrent = 0;

    std::map<int, CSkinButton*> m_buttons;
    std::map<int, CSkinEdit*> m_edits;
    std::map<int, CSkinLabel*> m_labels;
    std::map<int, CSkinPanel*> m_panels;
    CSkinCombo* m_pHour = nullptr;
    CSkinCombo* m_pMinute = nullptr;
    CSkinListCtrl* m_pList = nullptr;
};
