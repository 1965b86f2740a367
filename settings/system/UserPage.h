#pragma once

// The users page (page kind 6): the recorder's user accounts, with add,
// modify and delete, level presets, rights, channels and the default mark.
// Outside remote mode it edits the registry user list through its store and
// logs every saved change (kind 201); in remote mode it edits the user file
// downloaded from the recorder, which is sent back when the program ends.
//
// The page edits nothing when it cannot know the whole list (a user file
// that cannot be read, a recorder whose channel count is unknown), so that a
// partial list is never written over the recorder's; and a logged-in user
// who is not an administrator of the recorder sees the list read-only.

#include "SettingPage.h"
#include "UserChangeList.h"
#include "UserInfo.h"
#include "settinglog/SettingLog.h"

#include <map>
#include <string>

class CSkinButton;
class CSkinEdit;
class CSkinLabel;
class CSkinListCtrl;
class CSkinPanel;

class CUserPage : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kPageKind = 6;
    static constexpr int kTitleText = 184;

    // Control ids.
    static constexpr int kName = 7009;
    static constexpr int kPassword = 7010;
    static constexpr int kConfirm = 7011;
    static constexpr int kChannels = 7012;
    static constexpr int kDefault = 7013;
    static constexpr int kLevelAdmin = 7020;
    static constexpr int kLevelUser = 7021;
    static constexpr int kLevelGuest = 7022;
    static constexpr int kSelectChannels = 7023;
    static constexpr int kAdd = 7024;
    static constexpr int kModify = 7025;
    static constexpr int kDelete = 7026;
    static constexpr int kList = 7027;
    static constexpr int kRight3 = 7019;
    static constexpr int kRightValue = 7029;
    static constexpr int kOption = 7030;
    static constexpr int kOptionValue = 7031;
    static constexpr int kApply = 1204;
    // The boxes of Right[0] to Right[6].
    static constexpr int kRightIds[7] = {7014, 7017, 7033, 7019, 7016, 7015, 7018};

    // Messages of the page's own.
    static constexpr int kTextFileUnreadable = 1903;
    static constexpr int kTextChannelsUnknown = 1904;
    static constexpr int kTextSaveFailed = 1905;
    static constexpr int kTextAdminOnly = 1908;

    explicit CUserPage(QWidget* parent = nullptr);
    ~CUserPage() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;
    win::BOOL OnNotify(int id, int code, void* payload) override;
    void OnOK() override;

    void InitList();
    void FillList();
    void ShowEditRecord(int enable);
    void EnableRights(int level);
    // 1: Add only; 2: Modify and Delete; 3: none.
    void SetButtons(int state);
    void OnListClick(int item);
    void OnLevel(int level);
    void OnAdd();
    void OnModify();
    void OnDelete();
    // False when nothing could be saved (the page stays open).
    bool OnApply();
    void OnSelectChannels();

    // The user file of remote mode: 1 read / written, 0 not.
    int ReadUserFile(const std::string& path, int channels);
    int WriteUserFile(const std::string& path, int channels);
    void LogUserChanges();
    void SetBaseline();

    int GetUserCount() const { return m_nUserCount; }
    const USERINFO* GetUsers() const { return m_pUsers; }
    const USERINFO& GetEditRecord() const { return m_edit; }
    const CUserChangeList& GetChanges() const { return m_changes; }
    CUserChangeList& Changes() { return m_changes; }
    bool IsLocked() const { return m_bLocked; }
    CSkinListCtrl* GetList() const { return m_pList; }
    CSkinButton* GetButton(int id) const;
    CSkinEdit* GetEdit(int id) const;

private:
    int ChannelCount() const;
    int SelectedRow() const;
    void SetEditText(int id, const std::string& text);
    std::string EditText(int id) const;
    void SetCheck(int id, bool on);
    bool IsChecked(int id) const;
    void Enable(int id, bool on);
    void Focus(int id);
    void ShowChannels();
    void WriteRow(int row, const USERINFO& user);
    void OnNameChange();
    void OnRightValueChange();
    void OnOptionValueChange();
    void OnOptionCheck();
    // Checks the edit record before it is stored at `self` (-1 for a new
    // user); false after showing why not.
    bool CheckEditRecord(int self);
    void CheckAdministrator();

    USERINFO* m_pUsers = nullptr;
    int m_nUserCount = 0;
    USERINFO m_edit{};
    int m_nKeptOption = 0;
    CUserChangeList m_changes;
    CSettingLog m_log;
    USERINFO m_ownUsers[MAX_USER]{};
    bool m_bLocked = false;

    std::map<int, CSkinButton*> m_buttons;
    std::map<int, CSkinEdit*> m_edits;
    std::map<int, CSkinLabel*> m_labels;
    std::map<int, CSkinPanel*> m_panels;
    CSkinListCtrl* m_pList = nullptr;
};
