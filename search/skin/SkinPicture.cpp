/*
 * Reads a BMP file into a 32-bit RGB image, checking the header by hand before Qt decodes it. The
 * old picture is dropped first, so a failed load leaves none.
 */
#include "SkinPicture.h"

#include "Paths.h"

#include <QFile>

#include <cstring>

namespace {

std::uint32_t Le32(const unsigned char* p)
{
    // The top byte is widened before the shift, as 128 or more shifted by 24 does not fit an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

int CSkinPicture::LoadFromFile(const std::string& path)
{
    m_image = QImage();
    QFile file(QString::fromStdString(win::NativePath(path)));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The header is looked at before the picture is decoded: only plain
    // 24- and 32-bit pictures of a sane size are skins.
    QByteArray head = file.read(54);
    // 30 bytes reach just past the colour depth, the last field read.
    if (head.size() < 30 || head[0] != 'B' || head[1] != 'M')
        return 0;
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    const std::uint32_t infoSize = Le32(h + 14);
    if (infoSize < 40)
        return 0;
    const int width = static_cast<int>(Le32(h + 18));
    const int height = static_cast<int>(Le32(h + 22));
    const int bits = h[28] | (h[29] << 8);
    // A negative height marks rows stored top first: -480 means 480 rows.
    const int rows = height < 0 ? -height : height;
    if ((bits != 24 && bits != 32) || width <= 0 || width > kMaxSide || rows <= 0 || rows > kMaxSide)
        return 0;
    file.seek(0);
    QImage image;
    if (!image.loadFromData(file.readAll(), "BMP"))
        return 0;
    m_image = image.convertToFormat(QImage::Format_RGB32);
    return 1;
}
