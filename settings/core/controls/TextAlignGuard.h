#pragma once

// Sets the text alignment of a context and restores the alignment it found.

#include "DC.h"
#include "DCStateGuard.h"

#include <cstdint>

class CTextAlignGuard : public CDCStateGuard {
public:
    explicit CTextAlignGuard(CDC* dc) : CDCStateGuard(dc) {}
    CTextAlignGuard(CDC* dc, win::UINT align) : CDCStateGuard(dc) { Set(align); }
    ~CTextAlignGuard() override
    {
        if (m_pDC && m_nOld != -1)
            m_pDC->SetTextAlign(static_cast<win::UINT>(m_nOld));
    }
    void Set(win::UINT align)
    {
        if (!m_pDC)
            return;
        const win::UINT old = m_pDC->SetTextAlign(align);
        if (m_nOld == -1)
            m_nOld = static_cast<std::int64_t>(old);
    }

private:
    std::int64_t m_nOld = -1;  // -1: nothing kept
};
