/*
 * Chooses a control's font through one pointer, to the caller's font or the owned one; a null
 * pointer means the control's own font.
 */
#include "ControlFont.h"

#include "Gdi.h"

#include <QWidget>

void CControlFont::Set(const QFont* font, win::BOOL redraw)
{
    m_pFont = font;
    if (redraw)
        m_pControl->update();
}

void CControlFont::SetLog(const win::LOGFONTA* lf, win::BOOL redraw)
{
    if (!lf)
        return;
    m_fontOwn = gdi::FontFromLogFont(*lf);
    m_pFont = &m_fontOwn;
    if (redraw)
        m_pControl->update();
}

QFont CControlFont::Get() const
{
    return m_pFont ? *m_pFont : m_pControl->font();
}
