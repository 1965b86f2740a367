/*
 * Edits a mail setup record in place and sends a test mail from it. The record is given through
 * SetMailRecord before OnInitDialog; without one the popup opens but loads and stores nothing.
 * OnTextChanged carries each typed text into the record, while OnModeChanged empties and disables
 * the fields that the chosen mode does not use. OnTestMail therefore takes its texts from the
 * record but its mode from the list, where a choice not yet stored by OnOkButton is found.
 */
#include "MailSettingsDlg.h"

#include "ControlDefs.h"
#include "ControlFactory.h"
#include "Gdi.h"
#include "SettingApp.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinEdit.h"
#include "SkinFactory.h"
#include "SkinLabel.h"
#include "SkinMessageBox.h"
#include "SkinPanel.h"
#include "Vinchar.h"
#include "mail/SmtpConnection.h"
#include "text/TextCut.h"

#include <QPainter>

#include <cstring>
#include <tuple>

namespace {

constexpr int kSet = VINCHAR_SET_MAIN;

// Copies at most `limit` bytes of the text into the field, never half a
// character, and zeroes the rest.
void StoreCut(char* field, size_t size, const std::string& text, int limit)
{
    // The limit is what may be entered and the size is that of the array; the text is cut to the
    // first before the copy is bounded by the second.
    CopyToField(field, size, CutToBytes(text, static_cast<size_t>(limit)));
}

} // namespace

CMailSettingsDlg::CMailSettingsDlg(QWidget* parent) : CControlPopup(parent) {}

CMailSettingsDlg::~CMailSettingsDlg() = default;

win::BOOL CMailSettingsDlg::OnInitDialog()
{
    CControlPopup::OnInitDialog();
    TakeBackground(kBackground, kSet);
    resize(kWidth, kHeight);
    CreateControls();
    // The rows must be in the list before LoadValues selects one by its index.
    FillModeList();
    LoadValues();
    return win::TRUE;
}

void CMailSettingsDlg::CreateControls()
{
    using skinfactory::EFaceSource;
    // The controls are made once; a later call leaves them and their contents alone.
    if (HasControls())
        return;
    // Cancel and OK always exist, so the popup can always be left.
    const win::RECT cancelRect = skinfactory::ItemRect(kCancel, kSet);
    const win::RECT okRect = skinfactory::ItemRect(kOk, kSet);
    // A button the skin describes is placed by the skin. Otherwise it gets the rectangle read
    // above, or the fixed one if that has a right edge of 0.
    Keep(kCancel, Vinchar_HasItem(kCancel, kSet)
                      ? skinfactory::MakeButton(this, kCancel, kSet, 351, EFaceSource::Common)
                      : skinfactory::MakeCommonButtonAt(this, kCancel, kSet, 351, cancelRect.right ? cancelRect : win::RECT{313, 263, 403, 295}));
    Keep(kOk, Vinchar_HasItem(kOk, kSet) ? skinfactory::MakeButton(this, kOk, kSet, 350, EFaceSource::Common)
                                         : skinfactory::MakeCommonButtonAt(this, kOk, kSet, 350, okRect.right ? okRect : win::RECT{213, 263, 303, 295}));
    Keep(kTest, skinfactory::MakeButton(this, kTest, kSet, 529, EFaceSource::Common));
    Keep(kFrame, skinfactory::MakePanel(this, kFrame, kSet, 530));
    // The six labels have consecutive ids, 9705 to 9710, so entry i is the text of label 9705 + i.
    const int captions[6] = {531, 334, 532, 188, 533, 534};
    for (int i = 0; i < 6; ++i)
        Keep(9705 + i, skinfactory::MakeLabel(this, 9705 + i, kSet, captions[i]));
    Keep(kServer, skinfactory::MakeEdit(this, kServer, kSet, 0));
    Keep(kUser, skinfactory::MakeEdit(this, kUser, kSet));
    Keep(kPassword, skinfactory::MakeEdit(this, kPassword, kSet, ES_AUTOHSCROLL | ES_PASSWORD));
    Keep(kSender, skinfactory::MakeEdit(this, kSender, kSet));
    Keep(kRecipients, skinfactory::MakeEdit(this, kRecipients, kSet));
    // Each text is cut to its field as it is typed, with its own message.
    const std::tuple<int, int, int> limits[] = {{kServer, kServerLimit, 762},
                                                {kUser, kUserLimit, 764},
                                                {kPassword, kPasswordLimit, 763},
                                                {kSender, kSenderLimit, 765},
                                                {kRecipients, kRecipientsLimit, 766}};
    for (const auto& [id, bytes, text] : limits)
        if (auto* edit = qobject_cast<CSkinEdit*>(Control(id)))
            edit->SetFieldLimit(bytes, text);
    Keep(kMode, skinfactory::MakeCombo(this, kMode, kSet));
}

void CMailSettingsDlg::FillModeList()
{
    auto* list = qobject_cast<CSkinCombo*>(Control(kMode));
    if (!list)
        return;
    // Texts 557 to 561 become rows 0 to 4, and the row index is the mode number stored in
    // nSendMode. Changing their order would change the meaning of stored records.
    for (int text = 557; text <= 561; ++text)
        list->AddString(Vinchar_GetText(text, kSet));
}

// Filling an edit can run its change handler, so a call may also write the text into the record
// through OnTextChanged.
void CMailSettingsDlg::SetEditText(int id, const char* text)
{
    if (auto* edit = qobject_cast<CSkinEdit*>(Control(id)))
        edit->SetWindowText(text);
}

// A missing edit reads as empty text, just like one the user has cleared.
std::string CMailSettingsDlg::EditText(int id) const
{
    const auto* edit = qobject_cast<CSkinEdit*>(Control(id));
    return edit ? edit->GetWindowText() : std::string();
}

void CMailSettingsDlg::LoadValues()
{
    if (!m_pRecord)
        return;
    if (auto* list = qobject_cast<CSkinCombo*>(Control(kMode)))
        list->SetCurSel(m_pRecord->nSendMode);
    // This comes before the record is copied below. For a stored mode 0 the server, user and
    // password are already emptied in the record by then, so the edits are filled with empty texts
    // and not with the old ones.
    OnModeChanged();
    // The record's own texts are copied before any edit's change handler can
    // overwrite another field.
    const tagMAILSETUP shown = *m_pRecord;
    SetEditText(kServer, shown.szSmtpServer);
    SetEditText(kUser, shown.szUser);
    SetEditText(kPassword, shown.szPassword);
    SetEditText(kSender, shown.szFromAddress);
    SetEditText(kRecipients, shown.szToAddress);
}

void CMailSettingsDlg::OnModeChanged()
{
    const auto* list = qobject_cast<CSkinCombo*>(Control(kMode));
    // Without a list the stored mode decides. With no record either, -1 matches neither branch and
    // the server and account fields stay as they are.
    const int mode = list ? list->GetCurSel() : (m_pRecord ? m_pRecord->nSendMode : -1);
    auto enable = [this](int id, bool on) {
        if (QWidget* w = Control(id))
            w->setEnabled(on);
    };
    auto clear = [this, &enable](int id) {
        SetEditText(id, "");
        enable(id, false);
    };
    // Modes 0 and 1 log in to no account. Mode 0 needs no server either, since OnTestMail finds
    // the host from the recipient's domain.
    if (mode == 0 || mode == 1) {
        if (mode == 0) {
            clear(kServer);
            // The record is zeroed here, as the account fields are below, and not left to the
            // change handlers, so it is emptied even if an edit does not exist.
            if (m_pRecord)
                std::memset(m_pRecord->szSmtpServer, 0, sizeof m_pRecord->szSmtpServer);
        } else {
            enable(kServer, true);
        }
        clear(kUser);
        clear(kPassword);
        if (m_pRecord) {
            std::memset(m_pRecord->szUser, 0, sizeof m_pRecord->szUser);
            std::memset(m_pRecord->szPassword, 0, sizeof m_pRecord->szPassword);
        }
    } else if (mode >= 2 && mode <= 4) {
        // Texts emptied by an earlier mode do not come back: going from mode 3 to 0 and again to 3
        // leaves all three fields enabled but empty.
        for (int id : {kServer, kUser, kPassword})
            enable(id, true);
    }
    enable(kSender, true);
    enable(kRecipients, true);
}

void CMailSettingsDlg::OnTextChanged(int id)
{
    if (!m_pRecord)
        return;
    const std::string text = EditText(id);
    // Each text is cut again to its own byte limit, so the bounds of the record do not depend on
    // the edits having applied theirs.
    switch (id) {
    case kServer: StoreCut(m_pRecord->szSmtpServer, sizeof m_pRecord->szSmtpServer, text, kServerLimit); break;
    case kUser: StoreCut(m_pRecord->szUser, sizeof m_pRecord->szUser, text, kUserLimit); break;
    case kPassword: StoreCut(m_pRecord->szPassword, sizeof m_pRecord->szPassword, text, kPasswordLimit); break;
    case kSender: StoreCut(m_pRecord->szFromAddress, sizeof m_pRecord->szFromAddress, text, kSenderLimit); break;
    case kRecipients: StoreCut(m_pRecord->szToAddress, sizeof m_pRecord->szToAddress, text, kRecipientsLimit); break;
    default: break;
    }
}

win::BOOL CMailSettingsDlg::OnCommand(int id, int code)
{
    if (code == EN_CHANGE) {
        OnTextChanged(id);
        return win::TRUE;
    }
    // The list's selection code has to be tested before the click test below, which passes other
    // codes to the base class.
    if (id == kMode && code == CBN_SELCHANGE) {
        OnModeChanged();
        return win::TRUE;
    }
    if (code != BN_CLICKED)
        return CControlPopup::OnCommand(id, code);
    switch (id) {
    case kCancel: OnCancel(); return win::TRUE;
    case kOk: OnOkButton(); return win::TRUE;
    case kTest: OnTestMail(); return win::TRUE;
    default: return CControlPopup::OnCommand(id, code);
    }
}

// Only the mode is left to store here, as the texts reached the record while they were typed.
void CMailSettingsDlg::OnOkButton()
{
    const auto* list = qobject_cast<CSkinCombo*>(Control(kMode));
    // No selection keeps the stored mode rather than writing -1.
    if (m_pRecord && list && list->GetCurSel() >= 0)
        m_pRecord->nSendMode = list->GetCurSel();
    EndDialog(win::IDOK);
}

// A missing list or record ends the test without a message; later failures go through the fail
// helper, which shows one.
void CMailSettingsDlg::OnTestMail()
{
    const auto* list = qobject_cast<CSkinCombo*>(Control(kMode));
    if (!list || !m_pRecord)
        return;
    const int mode = list->GetCurSel();
    const std::string server = m_pRecord->szSmtpServer;
    const std::string sender = m_pRecord->szFromAddress;
    std::string recipients = m_pRecord->szToAddress;
    // With no recipients entered, the test mail goes to the sender's own address.
    if (recipients.empty())
        recipients = sender;
    std::string user = m_pRecord->szUser;
    std::string password = m_pRecord->szPassword;
    // The local copy of the password is overwritten before the box opens, so it is not kept while
    // the user reads the message. The record keeps its own.
    auto fail = [&] {
        std::fill(password.begin(), password.end(), '\0');
        SkinMessageBox(kTextTestFailed, win::MB_OK, "", this);
    };
    // This also covers -1, when no row is selected.
    if (mode < 0 || mode > 4)
        return fail();

    ShowWaitCursor();
    mail::CSMTPConnection smtp;
    bool connected = false;
    if (mode == 0) {
        // The text after the first @ is cut at the next semicolon, so only the first recipient's
        // domain is looked up and its host receives the mail for the whole list. Without a
        // semicolon the rest of the text is kept. An empty domain fails before any lookup.
        const size_t at = recipients.find('@');
        std::string domain = at == std::string::npos ? std::string() : recipients.substr(at + 1);
        domain = domain.substr(0, domain.find(';'));
        connected = !domain.empty() && smtp.Connect(mail::LookupMailHost(domain).c_str(), mail::SmtpPort());
    } else if (mode == 1) {
        connected = smtp.Connect(server.c_str(), mail::SmtpPort());
    } else {
        // Modes 2, 3 and 4 become the authentication values 1, 2 and 3, so the rows of the list
        // and the values of EAuth must keep matching orders.
        connected = smtp.Connect(server.c_str(), static_cast<mail::EAuth>(mode - 1), user.c_str(), password.c_str(),
                                 mail::SmtpPort());
    }
    if (!connected)
        return fail();
    smtp.SetFrom(Vinchar_GetText(kTextSenderName, kSet), sender.c_str());
    // Each address is passed twice because the record holds no separate display names.
    for (const std::string& address : mail::SplitRecipients(recipients))
        smtp.AddRecipient(address.c_str(), address.c_str());
    smtp.SetSubject(Vinchar_GetText(kTextSubject, kSet));
    smtp.SetBody(Vinchar_GetText(kTextBody, kSet));
    if (!smtp.Send())
        return fail();
    smtp.Disconnect();
    std::fill(password.begin(), password.end(), '\0');
    SkinMessageBox(kTextTestSent, win::MB_OK, "", this);
}

