#pragma once

// Sets the background mode of a context and restores the mode it found.

#include "DC.h"
#include "DCStateGuard.h"

class CBkModeGuard : public CDCStateGuard {
public:
    explicit CBkModeGuard(CDC* dc) : CDCStateGuard(dc) {}
    CBkModeGuard(CDC* dc, int mode) : CDCStateGuard(dc) { Set(mode); }
    ~CBkModeGuard() override
    {
        if (m_pDC && m_nOld != 0)
            m_pDC->SetBkMode(m_nOld);
    }
    void Set(int mode)
    {
        if (!m_pDC)
            return;
        const int old = m_pDC->SetBkMode(mode);
        if (m_nOld == 0)
            m_nOld = old;
    }

private:
    int m_nOld = 0;  // 0: nothing kept
};
