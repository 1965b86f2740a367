/*
 * Swaps a font and escapement into a context and saves the old pair on the first swap only, so the
 * destructor undoes later swaps as well.
 */
#include "FontGuard.h"

#include "DC.h"
#include "Gdi.h"

CFontGuard::CFontGuard(CDC* dc, const QFont& font, int escapement) : CDCStateGuard(dc)
{
    Select(font, escapement);
}

CFontGuard::~CFontGuard()
{
    if (m_pDC && m_oldFont)
        m_pDC->SelectFont(*m_oldFont, m_nOldEscapement);
}

void CFontGuard::Select(const QFont& font, int escapement)
{
    if (!m_pDC)
        return;
    // SelectFont overwrites the escapement and returns just the font, so this comes first.
    const int oldEscapement = m_pDC->GetEscapement();
    QFont old = m_pDC->SelectFont(font, escapement);
    if (!m_oldFont) {
        m_oldFont = old;
        m_nOldEscapement = oldEscapement;
    }
}

void CFontGuard::SelectLogFont(const win::LOGFONTA& lf)
{
    m_fontOwn = gdi::FontFromLogFont(lf);
    Select(m_fontOwn, lf.lfEscapement);
}
