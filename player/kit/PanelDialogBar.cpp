/*
 * Stores the template, bar id and style before calling OnInitBar, so an override can already read
 * them.
 */
#include "PanelDialogBar.h"

CPanelDialogBar::CPanelDialogBar(QWidget* parent) : QWidget(parent) {}

bool CPanelDialogBar::Create(QWidget* parent, int templateId, win::DWORD style, int barId)
{
    m_nTemplate = templateId;
    m_nBarId = barId;
    m_dwStyle = style;
    if (parent && parentWidget() != parent)
        setParent(parent);
    return OnInitBar();
}
