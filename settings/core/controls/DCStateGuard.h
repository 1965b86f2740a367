#pragma once

// The common base of the device-context state guards: each guard changes one
// attribute of a context and puts the value it found back when it goes out of
// scope (only when it changed something).

class CDC;

class CDCStateGuard {
public:
    explicit CDCStateGuard(CDC* dc) : m_pDC(dc) {}
    virtual ~CDCStateGuard() = default;
    CDCStateGuard(const CDCStateGuard&) = delete;
    CDCStateGuard& operator=(const CDCStateGuard&) = delete;

    CDC* GetDC() const { return m_pDC; }

protected:
    CDC* m_pDC;
};
