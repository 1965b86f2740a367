/*
 * Shows one check box, one hour combo and one minute combo per day and copies them to and from an
 * array of seven slots that the caller owns. SetShutdownTimes has to come before OnInitDialog, or
 * the controls open without the stored values, and the array must outlive the dialog because OnOK
 * writes straight into it. Controls are looked up by number and cast at each use, so one that is
 * missing is passed over. A combo's index and the stored hour or minute are the same number
 * throughout.
 */
#include "ShutdownScheduleDlg.h"

#include "ControlDefs.h"
#include "ControlFactory.h"
#include "Gdi.h"
#include "SkinButton.h"
#include "SkinFactory.h"
#include "SkinLabel.h"
#include "SkinPanel.h"
#include "Vinchar.h"

#include <QPainter>

#include <string>

namespace {

constexpr int kSet = VINCHAR_SET_MAIN;

// The value a combo's selection stands for; with no selection the old value
// stays, or 0 when it was out of range too, so that no -1 is ever stored.
int Selected(const CSkinCombo* combo, int old, int count)
{
    const int index = combo->GetCurSel();
    if (index >= 0)
        return index;
    // With 24 entries and no selection, an old hour of 23 stays 23, while an old hour of 24
    // becomes 0.
    return old >= 0 && old < count ? old : 0;
}

} // namespace

CShutdownScheduleDlg::CShutdownScheduleDlg(QWidget* parent) : CControlPopup(parent) {}

CShutdownScheduleDlg::~CShutdownScheduleDlg() = default;

win::BOOL CShutdownScheduleDlg::OnInitDialog()
{
    CControlPopup::OnInitDialog();
    TakeBackground(kBackground, kSet);
    resize(kWidth, kHeight);
    // The order matters: the combos must exist before they are filled, and be filled before
    // ShowValues selects an entry by index.
    CreateControls();
    FillCombos();
    ShowValues();
    return win::TRUE;
}

void CShutdownScheduleDlg::CreateControls()
{
    // A second pass would create another set of controls under the same numbers.
    if (HasControls())
        return;
    const win::RECT cancelRect = skinfactory::ItemRect(kCancel, kSet);
    const win::RECT okRect = skinfactory::ItemRect(kOk, kSet);
    // A right edge of 0 counts as no rectangle for the button, which then gets a fixed place of 90
    // by 32 pixels.
    Keep(kCancel, skinfactory::MakeCommonButtonAt(this, kCancel, kSet, 351,
                                                  cancelRect.right ? cancelRect : win::RECT{208, 287, 298, 319}));
    Keep(kOk, skinfactory::MakeCommonButtonAt(this, kOk, kSet, 350, okRect.right ? okRect : win::RECT{112, 287, 202, 319}));
    Keep(kFrame, skinfactory::MakePanel(this, kFrame, kSet, 360));
    Keep(9104, skinfactory::MakeLabel(this, 9104, kSet, 234));
    Keep(9105, skinfactory::MakeLabel(this, 9105, kSet, 235));
    // Day 1 gets check box 9106 and combos 9113 and 9114; day 7 gets 9112, 9125 and 9126.
    for (int day = 1; day <= 7; ++day) {
        Keep(kFirstDay + day - 1, skinfactory::MakeCheck(this, kFirstDay + day - 1, kSet, 112 + day, 0));
        Keep(HourCombo(day), skinfactory::MakeCombo(this, HourCombo(day), kSet));
        Keep(MinuteCombo(day), skinfactory::MakeCombo(this, MinuteCombo(day), kSet));
    }
}

void CShutdownScheduleDlg::FillCombos()
{
    for (int day = 1; day <= 7; ++day) {
        // Entries are added upwards from 0, so entry 7 is hour 7; ShowValues and OnOK depend on
        // this.
        if (auto* hour = qobject_cast<CSkinCombo*>(Control(HourCombo(day))))
            for (int h = 0; h < 24; ++h)
                hour->AddString(std::to_string(h).c_str());
        if (auto* minute = qobject_cast<CSkinCombo*>(Control(MinuteCombo(day))))
            for (int m = 0; m < 60; ++m)
                minute->AddString(std::to_string(m).c_str());
    }
}

void CShutdownScheduleDlg::ShowValues()
{
    if (!m_pSlots)
        return;
    for (int day = 1; day <= 7; ++day) {
        const tagSHUTDOWNTIME& slot = m_pSlots[day - 1];
        // Any nonzero nDay ticks the box; which day it is follows from the slot's position, not
        // from the number stored.
        if (auto* box = qobject_cast<CSkinButton*>(Control(kFirstDay + day - 1)))
            box->SetCheck(slot.nDay ? BST_CHECKED : BST_UNCHECKED);
        if (auto* hour = qobject_cast<CSkinCombo*>(Control(HourCombo(day))))
            hour->SetCurSel(slot.nHour);
        if (auto* minute = qobject_cast<CSkinCombo*>(Control(MinuteCombo(day))))
            minute->SetCurSel(slot.nMinute);
    }
}

win::BOOL CShutdownScheduleDlg::OnCommand(int id, int code)
{
    if (code == BN_CLICKED && id == kOk) {
        OnOK();
        return win::TRUE;
    }
    if (code == BN_CLICKED && id == kCancel) {
        OnCancel();
        return win::TRUE;
    }
    return CControlPopup::OnCommand(id, code);
}

void CShutdownScheduleDlg::OnOK()
{
    if (m_pSlots) {
        for (int day = 1; day <= 7; ++day) {
            const auto* box = qobject_cast<CSkinButton*>(Control(kFirstDay + day - 1));
            // Without its check box a day's slot is left as it was.
            if (!box)
                continue;
            tagSHUTDOWNTIME& slot = m_pSlots[day - 1];
            if (box->GetCheck() != BST_CHECKED) {
                // Switching a day off also drops its hour and minute, so ticking it again later
                // starts from 0:00.
                slot = {0, 0, 0};
                continue;
            }
            // The day's own number is stored rather than a plain 1, so the third slot gets 3.
            slot.nDay = day;
            if (const auto* hour = qobject_cast<CSkinCombo*>(Control(HourCombo(day))))
                slot.nHour = Selected(hour, slot.nHour, 24);
            if (const auto* minute = qobject_cast<CSkinCombo*>(Control(MinuteCombo(day))))
                slot.nMinute = Selected(minute, slot.nMinute, 60);
        }
    }
    EndDialog(win::IDOK);
}

