/*
 * Both writers build the complete bytes in memory and pass them to QSaveFile, which replaces the
 * target only on commit, so a failed step leaves an existing file as it was.
 */
#include "SkinFiles.h"

#include <QBuffer>
#include <QImageWriter>
#include <QSaveFile>

bool SaveBmp(const QString& path, const QImage& image, QString& error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    // An indexed picture would otherwise be stored with a palette at fewer bits; RGB888 settles
    // it.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) {
        error = QStringLiteral("cannot encode %1: %2").arg(path, writer.errorString());
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

bool SaveText(const QString& path, const QString& text, QString& error)
{
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}
