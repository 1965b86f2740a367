#pragma once

// The users page (page kind 6): user names, passwords, rights and cameras. It
// keeps the list as loaded and as edited; in the remote mode it works on the
// downloaded user file.

#include "SettingPage.h"
#include "settinglog/SettingLog.h"
#include "UserInfo.h"

class CUserPage : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kPageKind = 6;
    static constexpr int kTitleText = 184;

    explicit CUserPage(QWidget* parent = nullptr);
    ~CUserPage() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;

private:
    USERINFO m_usersLoaded[MAX_USER]{};  // the list as read
    USERINFO m_usersEdited[MAX_USER]{};  // the list being edited
    int m_nUserCount = 0;
    int m_nSelectedUser = 0;
    CSettingLog m_log;  // change-log records of kind 201
};
