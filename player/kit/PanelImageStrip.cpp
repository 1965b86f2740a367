#include "PanelImageStrip.h"

#include <QImageReader>

bool CPanelImageStrip::LoadSkin(const std::string& path)
{
    m_skin = QImage();
    m_pieces.clear();
    QImageReader reader(QString::fromStdString(path), "bmp");
    // Only a BMP is a skin: a picture of another format under the name is
    // refused, as the system's loader refuses it.
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull())
        return false;
    m_skin = image.convertToFormat(QImage::Format_RGB32);
    return true;
}

bool CPanelImageStrip::CutPiece(int x1, int y1, int x2, int y2)
{
    if (GetCount() >= MAX_PIECES)
        return false;
    const bool inside = !m_skin.isNull() && x1 >= 0 && y1 >= 0 && x2 > x1 && y2 > y1 && x2 <= m_skin.width() &&
                        y2 <= m_skin.height();
    m_pieces.push_back(inside ? m_skin.copy(x1, y1, x2 - x1, y2 - y1) : QImage());
    return inside;
}

QImage CPanelImageStrip::GetPiece(int index) const
{
    if (index < 0 || index >= GetCount())
        return QImage();
    return m_pieces[static_cast<std::size_t>(index)];
}
