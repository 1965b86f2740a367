#pragma once

// Sets the text colour of a context and restores the colour it found.

#include "DC.h"
#include "DCStateGuard.h"

#include <cstdint>

class CTextColorGuard : public CDCStateGuard {
public:
    explicit CTextColorGuard(CDC* dc) : CDCStateGuard(dc) {}
    CTextColorGuard(CDC* dc, win::COLORREF colour) : CDCStateGuard(dc) { Set(colour); }
    ~CTextColorGuard() override
    {
        if (m_pDC && m_nOld != -1)
            m_pDC->SetTextColor(static_cast<win::COLORREF>(m_nOld));
    }
    void Set(win::COLORREF colour)
    {
        if (!m_pDC)
            return;
        const win::COLORREF old = m_pDC->SetTextColor(colour);
        if (m_nOld == -1)
            m_nOld = static_cast<std::int64_t>(old);
    }

private:
    std::int64_t m_nOld = -1;  // -1: nothing kept
};
