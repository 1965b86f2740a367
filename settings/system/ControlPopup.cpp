/*
 * Looks up, adds and deletes a popup's controls through one id-to-widget map, fills the window
 * with a single colour, and gives derived dialogs two helpers for list selection.
 */
#include "ControlPopup.h"

#include "ControlDefs.h"
#include "Gdi.h"
#include "SkinFactory.h"
#include "SkinListCtrl.h"
#include "Vinchar.h"

#include <QPainter>

CControlPopup::CControlPopup(QWidget* parent) : CSkinDialog(parent), m_crBack(gdi::GetSysColor(gdi::COLOR_BTNFACE))
{
    // Qt doesn't erase the window first with this attribute, so paintEvent must fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CControlPopup::~CControlPopup() = default;

QWidget* CControlPopup::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void CControlPopup::Keep(int id, QWidget* control)
{
    if (control)
        m_controls[id] = control;
}

void CControlPopup::DestroyControls()
{
    skinfactory::DeleteKept(m_controls);
}

void CControlPopup::TakeBackground(int item, int set)
{
    if (Vinchar_GetItemValueCount(item, set) == 1)
        m_crBack = static_cast<win::COLORREF>(Vinchar_GetItemValue(item, 0, set));
}

void CControlPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), gdi::ToQColor(m_crBack));
}

int CControlPopup::SelectedRow(const CSkinListCtrl* list)
{
    return list ? list->GetNextItem(-1, LVNI_SELECTED) : -1;
}

void CControlPopup::ClearSelection(CSkinListCtrl* list)
{
    // State 0 with the LVIS_SELECTED mask clears that one bit in each row and leaves the focus
    // mark alone.
    for (int r = 0; list && r < list->GetItemCount(); ++r)
        list->SetItemState(r, 0, LVIS_SELECTED);
}
