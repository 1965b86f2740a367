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
    return old >= 0 && old < count ? old : 0;
}

} // namespace

CShutdownScheduleDlg::CShutdownScheduleDlg(QWidget* parent)
    : CSkinDialog(parent), m_crBack(gdi::GetSysColor(gdi::COLOR_BTNFACE))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CShutdownScheduleDlg::~CShutdownScheduleDlg() = default;

QWidget* CShutdownScheduleDlg::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

win::BOOL CShutdownScheduleDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    if (Vinchar_GetItemValueCount(kBackground, kSet) == 1)
        m_crBack = static_cast<win::COLORREF>(Vinchar_GetItemValue(kBackground, 0, kSet));
    resize(kWidth, kHeight);
    CreateControls();
    FillCombos();
    ShowValues();
    return win::TRUE;
}

void CShutdownScheduleDlg::CreateControls()
{
    if (!m_controls.empty())
        return;
    auto keep = [this](int id, QWidget* w) {
        if (w)
            m_controls[id] = w;
    };
    const win::RECT cancelRect = skinfactory::ItemRect(kCancel, kSet);
    const win::RECT okRect = skinfactory::ItemRect(kOk, kSet);
    keep(kCancel, skinfactory::MakeCommonButtonAt(this, kCancel, kSet, 351,
                                                  cancelRect.right ? cancelRect : win::RECT{208, 287, 298, 319}));
    keep(kOk, skinfactory::MakeCommonButtonAt(this, kOk, kSet, 350, okRect.right ? okRect : win::RECT{112, 287, 202, 319}));
    keep(kFrame, skinfactory::MakePanel(this, kFrame, kSet, 360));
    keep(9104, skinfactory::MakeLabel(this, 9104, kSet, 234));
    keep(9105, skinfactory::MakeLabel(this, 9105, kSet, 235));
    for (int day = 1; day <= 7; ++day) {
        keep(kFirstDay + day - 1, skinfactory::MakeCheck(this, kFirstDay + day - 1, kSet, 112 + day, 0));
        keep(HourCombo(day), skinfactory::MakeCombo(this, HourCombo(day), kSet));
        keep(MinuteCombo(day), skinfactory::MakeCombo(this, MinuteCombo(day), kSet));
    }
}

void CShutdownScheduleDlg::DestroyControls()
{
    for (auto& [id, w] : m_controls)
        delete w;
    m_controls.clear();
}

void CShutdownScheduleDlg::FillCombos()
{
    for (int day = 1; day <= 7; ++day) {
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
    return CSkinDialog::OnCommand(id, code);
}

void CShutdownScheduleDlg::OnOK()
{
    if (m_pSlots) {
        for (int day = 1; day <= 7; ++day) {
            const auto* box = qobject_cast<CSkinButton*>(Control(kFirstDay + day - 1));
            if (!box)
                continue;
            tagSHUTDOWNTIME& slot = m_pSlots[day - 1];
            if (box->GetCheck() != BST_CHECKED) {
                slot = {0, 0, 0};
                continue;
            }
            slot.nDay = day;
            if (const auto* hour = qobject_cast<CSkinCombo*>(Control(HourCombo(day))))
                slot.nHour = Selected(hour, slot.nHour, 24);
            if (const auto* minute = qobject_cast<CSkinCombo*>(Control(MinuteCombo(day))))
                slot.nMinute = Selected(minute, slot.nMinute, 60);
        }
    }
    EndDialog(win::IDOK);
}

void CShutdownScheduleDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), gdi::ToQColor(m_crBack));
}
