#pragma once

// Writing the generated skin files: whole or not at all.

#include <QImage>
#include <QString>

// A picture as a 24-bit BMP file.
bool SaveBmp(const QString& path, const QImage& image, QString& error);
// A text (INI) file, bytes as UTF-8.
bool SaveText(const QString& path, const QString& text, QString& error);
