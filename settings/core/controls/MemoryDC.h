#pragma once

// An off-screen device context: drawing goes into a picture of the
// rectangle's size, in the target's coordinates, and the picture is copied to
// the same place of the target once, when the context is destroyed. The
// self-painted controls draw through one, so a paint never shows half done.

#include "DC.h"

#include <QImage>
#include <QPainter>

#include <memory>

class CMemoryDC : public CDC {
public:
    // The target must outlive the memory context; the rectangle is in the
    // target's coordinates (the controls pass their client rectangle).
    CMemoryDC(CDC* target, const win::RECT& rect);
    ~CMemoryDC() override;

    const QImage& GetPicture() const { return m_imgBitmap; }
    const win::RECT& GetRect() const { return m_rc; }

private:
    // Order matters: the painter draws into the picture and ends first.
    QImage m_imgBitmap;
    std::unique_ptr<QPainter> m_pOwnPainter;
    CDC* m_pTarget;
    win::RECT m_rc;
};
