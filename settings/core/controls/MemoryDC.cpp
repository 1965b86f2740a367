/*
 * Buffers drawing in a picture through a painter of its own and copies it to the target on
 * destruction.
 */
#include "MemoryDC.h"

#include "Gdi.h"

namespace {

QImage MakeBitmap(const win::RECT& rect)
{
    // An empty rectangle still gets a 1 by 1 picture, because a painter cannot draw on a null
    // image.
    const int w = std::max(1, static_cast<int>(rect.right - rect.left));
    const int h = std::max(1, static_cast<int>(rect.bottom - rect.top));
    // A new compatible bitmap holds black until something is drawn.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

} // namespace

CMemoryDC::CMemoryDC(CDC* target, const win::RECT& rect)
    : CDC(nullptr), m_imgBitmap(MakeBitmap(rect)), m_pTarget(target), m_rc(rect)
{
    m_pOwnPainter = std::make_unique<QPainter>(&m_imgBitmap);
    // Drawing uses the target's coordinates.
    m_pOwnPainter->translate(-rect.left, -rect.top);
    if (target && target->GetPainter())
        m_pOwnPainter->setFont(target->GetPainter()->font());
    AttachPainter(m_pOwnPainter.get());
}

CMemoryDC::~CMemoryDC()
{
    // Drawing must be finished before the picture is read.
    m_pOwnPainter->end();
    if (m_pTarget && m_pTarget->GetPainter() && !gdi::IsRectEmpty(m_rc))
        m_pTarget->GetPainter()->drawImage(QPoint(m_rc.left, m_rc.top), m_imgBitmap);
}
