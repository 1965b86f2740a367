#pragma once

// The skin picture a window's items are cut from: a 24- or 32-bit BMP file.

#include <QImage>

#include <string>

class CSkinPicture {
public:
    // Largest side accepted, so a damaged file cannot ask for gigabytes.
    static constexpr int kMaxSide = 4096;

    // 1 when the file (Windows or native path) was read as a 24- or 32-bit
    // BMP no larger than kMaxSide on either side; 0 otherwise, and the
    // picture is then empty.
    int LoadFromFile(const std::string& path);

    const QImage& Image() const { return m_image; }
    bool IsLoaded() const { return !m_image.isNull(); }

private:
    QImage m_image;
};
