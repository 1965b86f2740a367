/*
 * Shows two check boxes, a pop-up switch and an event switch, and writes them back through the
 * caller's pointers on OK. SetRecord must come before the dialog opens, because OnInitDialog
 * presets the boxes from those pointers. Until OK, ticking a box changes just the controls: the
 * event box enables the button that opens the event-action editor. That editor is the exception,
 * as it works directly on the caller's optional action.
 */
#include "DiskWarnActionDlg.h"

#include "EventActionDlg.h"
#include "Gdi.h"
#include "SettingApp.h"
#include "SkinFactory.h"
#include "Vinchar.h"

#include <QPainter>

namespace {

constexpr int kSet = VINCHAR_SET_PAGES;

// Maps a control id to its place in m_pButtons, in the order CreateControls fills it; -1 makes
// GetButton return null for other ids.
int Slot(int id)
{
    switch (id) {
    case CDiskWarnActionDlg::kOk: return 0;
    case CDiskWarnActionDlg::kCancel: return 1;
    case CDiskWarnActionDlg::kPopup: return 2;
    case CDiskWarnActionDlg::kEvent: return 3;
    case CDiskWarnActionDlg::kEventAction: return 4;
    default: return -1;
    }
}

} // namespace

CDiskWarnActionDlg::CDiskWarnActionDlg(QWidget* parent)
    : CSkinDialog(parent), m_crBack(gdi::GetSysColor(gdi::COLOR_BTNFACE))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CDiskWarnActionDlg::~CDiskWarnActionDlg() = default;

void CDiskWarnActionDlg::SetRecord(int* popup, int* event, std::optional<tagEVENTACTION>* action)
{
    // Without both switches the whole call is dropped, the action included, and earlier pointers
    // stay in force. The action itself may be null; OnEventAction then does nothing.
    if (!popup || !event)
        return;
    m_pPopup = popup;
    m_pEvent = event;
    m_pAction = action;
}

CSkinButton* CDiskWarnActionDlg::GetButton(int id) const
{
    const int slot = Slot(id);
    return slot >= 0 ? m_pButtons[slot] : nullptr;
}

win::BOOL CDiskWarnActionDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    if (Vinchar_GetItemValueCount(kBackground, kSet) == 1)
        m_crBack = static_cast<win::COLORREF>(Vinchar_GetItemValue(kBackground, 0, kSet));
    resize(kWidth, kHeight);
    CreateControls();
    if (CSkinButton* popup = GetButton(kPopup))
        popup->SetCheck(m_pPopup && *m_pPopup ? BST_CHECKED : BST_UNCHECKED);
    if (CSkinButton* event = GetButton(kEvent))
        event->SetCheck(m_pEvent && *m_pEvent ? BST_CHECKED : BST_UNCHECKED);
    if (CSkinButton* action = GetButton(kEventAction))
        action->setEnabled(m_pEvent && *m_pEvent);
    return win::TRUE;
}

void CDiskWarnActionDlg::CreateControls()
{
    using skinfactory::EFaceSource;
    if (!m_pFrame)
        m_pFrame = skinfactory::MakePanel(this, kFrame, kSet, 781);
    if (!m_pButtons[0]) {
        m_pButtons[0] = skinfactory::MakeButton(this, kOk, kSet, 350, EFaceSource::Common);
        m_pButtons[1] = skinfactory::MakeButton(this, kCancel, kSet, 351, EFaceSource::Common);
        m_pButtons[2] = skinfactory::MakeCheck(this, kPopup, kSet, 782, 0);
        m_pButtons[3] = skinfactory::MakeCheck(this, kEvent, kSet, 783, 0);
        m_pButtons[4] = skinfactory::MakeButton(this, kEventAction, kSet, 433, EFaceSource::Common);
    }
}

void CDiskWarnActionDlg::DestroyControls()
{
    // Taking each pointer by reference lets it be nulled in the array, which is what makes
    // CreateControls build the buttons again.
    for (CSkinButton*& b : m_pButtons) {
        delete b;
        b = nullptr;
    }
    delete m_pFrame;
    m_pFrame = nullptr;
}

win::BOOL CDiskWarnActionDlg::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return CSkinDialog::OnCommand(id, code);
    switch (id) {
    case kEvent:
        if (CSkinButton* action = GetButton(kEventAction))
            action->setEnabled(GetButton(kEvent)->GetCheck() == BST_CHECKED);
        return win::TRUE;
    case kEventAction: OnEventAction(); return win::TRUE;
    case kOk: OnOK(); return win::TRUE;
    case kCancel: EndDialog(win::IDCANCEL); return win::TRUE;
    default: return CSkinDialog::OnCommand(id, code);
    }
}

void CDiskWarnActionDlg::OnOK()
{
    // A box the skin did not supply counts as unticked, so its switch is stored as 0.
    if (m_pPopup && m_pEvent) {
        *m_pPopup = GetButton(kPopup) && GetButton(kPopup)->GetCheck() == BST_CHECKED ? 1 : 0;
        *m_pEvent = GetButton(kEvent) && GetButton(kEvent)->GetCheck() == BST_CHECKED ? 1 : 0;
    }
    EndDialog(win::IDOK);
}

void CDiskWarnActionDlg::OnEventAction()
{
    if (!m_pAction)
        return;
    // The editor works on a record: one the settings file did not have starts empty.
    if (!m_pAction->has_value())
        m_pAction->emplace();
    CEventActionDlg editor;
    editor.SetRelayCount(theApp.m_nRelayCount);
    // Values other than 0 and 1 are not passed on, and the editor keeps its own setting.
    if (m_nMailEnabled == 0 || m_nMailEnabled == 1)
        editor.SetMailEnabled(m_nMailEnabled);
    // The editor gets the address of the value inside the optional, so the optional must not be
    // reset or reassigned while DoModal runs.
    editor.SetAction(&m_pAction->value());
    editor.SetMode(eventaction::MODE_DISK);
    editor.DoModal();
}

void CDiskWarnActionDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), gdi::ToQColor(m_crBack));
}
