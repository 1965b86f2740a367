/*
 * Reads numbered BMP pictures from Qt's resources, giving null on failure.
 */
#include "BitmapResource.h"

#include <QImageReader>

QImage LoadBitmapResource(int number)
{
    if (number <= 0)
        return QImage();
    QImageReader reader(QStringLiteral(":/bitmaps/%1.bmp").arg(number), "bmp");
    return reader.read();
}
