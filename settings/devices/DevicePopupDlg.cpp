/*
 * Looks up kept controls by id, deletes them together and paints the dialog in one colour, which
 * stays at its default unless ReadBackColor finds a single skin value.
 */
#include "DevicePopupDlg.h"

#include "Gdi.h"
#include "SkinButton.h"
#include "SkinCombo.h"
#include "SkinFactory.h"
#include "Vinchar.h"

#include <QPainter>

CDevicePopupDlg::CDevicePopupDlg(QWidget* parent) : CSkinDialog(parent)
{
    // Qt does not clear an opaque widget before painting, so paintEvent has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CDevicePopupDlg::~CDevicePopupDlg() = default;

CSkinButton* CDevicePopupDlg::GetButton(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

CSkinCombo* CDevicePopupDlg::GetCombo(int id) const
{
    const auto it = m_combos.find(id);
    return it == m_combos.end() ? nullptr : it->second;
}

void CDevicePopupDlg::ReadBackColor(int item, int set)
{
    if (Vinchar_GetItemValueCount(item, set) == 1)
        m_crBack = static_cast<win::COLORREF>(Vinchar_GetItemValue(item, 0, set));
}

void CDevicePopupDlg::DestroyKeptControls()
{
    skinfactory::DeleteKept(m_buttons, m_combos);
    for (QWidget* other : m_others)
        delete other;
    // Emptied so that a second call finds nothing to delete.
    m_others.clear();
}

void CDevicePopupDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), gdi::ToQColor(m_crBack));
}
