#pragma once

// The e-mail popup of the general page: how the recorder sends its
// notifications (send mode, SMTP server, recipients, sender, mail account),
// and a test mail with the values as they stand. Text edits and the fields a
// mode empties change the page's record at once (they stay after Cancel);
// the send mode waits for OK.

#include "ControlPopup.h"
#include "SystemSetup.h"

#include <map>

class CSkinCombo;
class CSkinEdit;

class CMailSettingsDlg : public CControlPopup {
    Q_OBJECT
public:
    static constexpr int kBackground = 9310;
    static constexpr int kCancel = 9701;
    static constexpr int kOk = 9702;
    static constexpr int kTest = 9703;
    static constexpr int kFrame = 9704;
    static constexpr int kServer = 9711;
    static constexpr int kUser = 9712;
    static constexpr int kPassword = 9713;
    static constexpr int kSender = 9714;
    static constexpr int kRecipients = 9715;
    static constexpr int kMode = 9716;
    static constexpr int kWidth = 413;
    static constexpr int kHeight = 305;

    static constexpr int kServerLimit = 40;
    static constexpr int kUserLimit = 40;
    static constexpr int kPasswordLimit = MAIL_PASSWORD_LENGTH;
    static constexpr int kSenderLimit = 40;
    static constexpr int kRecipientsLimit = 200;

    static constexpr int kTextSubject = 570;
    static constexpr int kTextBody = 571;
    static constexpr int kTextSenderName = 573;
    static constexpr int kTextTestFailed = 574;
    static constexpr int kTextTestSent = 575;

    explicit CMailSettingsDlg(QWidget* parent = nullptr);
    ~CMailSettingsDlg() override;

    void SetMailRecord(tagMAILSETUP* record) { m_pRecord = record; }

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    win::BOOL OnCommand(int id, int code) override;

    void FillModeList();
    void LoadValues();
    void OnModeChanged();
    void OnOkButton();
    void OnTestMail();


protected:

private:
    void OnTextChanged(int id);
    void SetEditText(int id, const char* text);
    std::string EditText(int id) const;

    tagMAILSETUP* m_pRecord = nullptr;
    bool m_bLoading = false;
};
