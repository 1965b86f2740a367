/*
 * Paints a popup in one flat colour, which starts as the system button face and is replaced from
 * the skin during initialisation, before the controls are created.
 */
#include "TextPopup.h"

#include "Gdi.h"
#include "Vinchar.h"

#include <QPainter>

CTextPopup::CTextPopup(QWidget* parent, int width, int height)
    : CSkinDialog(parent), m_controls(this, VINCHAR_SET_PAGES), m_crBack(gdi::GetSysColor(gdi::COLOR_BTNFACE))
{
    // Qt does not erase the background under this attribute, so paintEvent must cover the whole
    // rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(width, height);
}

CTextPopup::~CTextPopup() = default;

win::BOOL CTextPopup::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    if (Vinchar_GetItemValueCount(kBackgroundItem, VINCHAR_SET_PAGES) == 1)
        m_crBack = static_cast<win::COLORREF>(Vinchar_GetItemValue(kBackgroundItem, 0, VINCHAR_SET_PAGES));
    CreateControls();
    return win::TRUE;
}

void CTextPopup::DestroyControls() { m_controls.DeleteAll(); }

void CTextPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), gdi::ToQColor(m_crBack));
}
