/*
 * Builds deterministic test pictures and measures how far two pictures differ. MakeScene evaluates
 * a formula at each sample position, adds hashed noise to luminance alone, and rounds to bytes.
 * ChangeMacroblocks copies such a picture and redraws chosen blocks, and Psnr compares one plane
 * of two pictures. No state is kept between calls, so equal arguments give equal pictures.
 */
#include "PlanarPicture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace umbrekenc {

// For 16x5 this allocates 80 + 20 + 8 * 3 = 124 bytes, with Cr starting at 100.
CPlanarPicture::CPlanarPicture(int width, int height, std::uint8_t fill)
    : m_nWidth(width), m_nHeight(height),
      // Cr starts a quarter of the luminance size after Cb, as in the decoder's
      // stores; an odd height gets its last chrominance row.
      m_vecData(static_cast<std::size_t>(width) * height + static_cast<std::size_t>(width) * height / 4 +
                    static_cast<std::size_t>(width / 2) * ((height + 1) / 2),
                fill)
{
}

namespace {

std::uint32_t Hash(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

double Noise(int x, int y, unsigned seed)
{
    // The casts come before the multiplications so that negative coordinates, which a positive
    // shiftX produces, wrap as unsigned instead of overflowing.
    std::uint32_t h = Hash(static_cast<std::uint32_t>(x) * 73856093U ^ static_cast<std::uint32_t>(y) * 19349663U ^
                           seed * 83492791U);
    // Maps the low 16 bits to -3..+3.
    return (static_cast<double>(h & 0xFFFF) / 65535.0 - 0.5) * 6.0;
}

// The scene in frame coordinates; component 0 Y, 1 Cb, 2 Cr.
double Scene(double x, double y, int component, unsigned seed)
{
    const double pi = 3.14159265358979323846;
    switch (component) {
    case 0: {
        double v = 40 + 0.2 * x + 0.15 * y;                          // gradients
        v += 30 * std::sin(x * 2 * pi / 23.0) * std::cos(y * 2 * pi / 31.0);  // sine pattern
        // At x = 50, y = 40 both cell indices are 1, so the sample is brightened; at y = 10 they
        // are 1 and 0 and it is not.
        if (static_cast<int>(x / 40) % 2 == static_cast<int>(y / 36) % 2)    // hard-edged checks
            v += 45;
        // Text-like strokes: thin dark bars in a band.
        int bx = static_cast<int>(x) % 48, by = static_cast<int>(y) % 40;
        // Strokes replace the value built so far rather than add to it, so they stay equally dark
        // over any background.
        if (by >= 8 && by < 24 && (bx % 7 == 2 || (by == 15 && bx < 30) || (bx + seed) % 11 == 0))
            v = 20;
        return v;
    }
    case 1:
        return 128 + 40 * std::sin(x / 37.0 + seed) + 0.1 * y - 14;
    default:
        return 128 + 35 * std::cos(y / 29.0) - 0.08 * x + 10 * ((static_cast<int>(x / 64) + static_cast<int>(y / 48)) % 2);
    }
}

// Clamping precedes the narrowing cast; otherwise 256 would wrap to 0.
std::uint8_t Sample(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

} // namespace

CPlanarPicture MakeScene(int width, int height, int parity, int fieldStep, int shiftX, unsigned seed)
{
    CPlanarPicture picture(width, height);
    for (int y = 0; y < height; ++y) {
        const int frameY = y * fieldStep + parity;
        for (int x = 0; x < width; ++x) {
            const int sceneX = x - shiftX;
            // Noise takes scene coordinates, not picture ones, so it travels with shiftX and a
            // shifted scene matches exactly where both overlap.
            picture.Y()[y * width + x] = Sample(Scene(sceneX, frameY, 0, seed) + Noise(sceneX, frameY, seed));
        }
    }
    const int cw = width / 2;
    for (int y = 0; y < height / 2; ++y) {
        const double frameY = (2 * y + 0.5) * fieldStep + parity;
        for (int x = 0; x < cw; ++x) {
            const double sceneX = 2 * x + 0.5 - shiftX;
            picture.Cb()[y * cw + x] = Sample(Scene(sceneX, frameY, 1, seed));
            picture.Cr()[y * cw + x] = Sample(Scene(sceneX, frameY, 2, seed));
        }
    }
    return picture;
}

// Flags run in raster order over whole macroblock columns. The width must be at least 16 when
// flags are given, since columns is a divisor.
CPlanarPicture ChangeMacroblocks(const CPlanarPicture& base, const std::vector<bool>& changed, unsigned seed)
{
    CPlanarPicture picture = base;
    const int columns = base.Width() / 16;
    const int cw = base.Width() / 2;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (!changed[i])
            continue;
        // With width 64, flag 6 gives column 2, row 1, so luminance starts at (32, 16).
        const int mbx = static_cast<int>(i) % columns, mby = static_cast<int>(i) / columns;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                int px = mbx * 16 + x, py = mby * 16 + y;
                // Only the bottom edge needs clipping, because columns is rounded down.
                if (py >= base.Height())
                    continue;
                picture.Y()[py * base.Width() + px] =
                    Sample(128 + 90 * std::sin((px + seed) / 5.0) * std::cos(py / 7.0) + Noise(px, py, seed + 7));
            }
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                int px = mbx * 8 + x, py = mby * 8 + y;
                if (py >= base.Height() / 2)
                    continue;
                picture.Cb()[py * cw + px] = Sample(128 + 50 * std::cos((px * 3 + seed) / 9.0));
                picture.Cr()[py * cw + px] = Sample(128 - 45 * std::sin(py / 4.0));
            }
    }
    return picture;
}

// Sizes and stride come from `a`, so `b` must have the same dimensions.
double Psnr(const CPlanarPicture& a, const CPlanarPicture& b, int plane, int columns)
{
    const bool chroma = plane != 0;
    const int width = chroma ? a.Width() / 2 : a.Width();
    const int height = chroma ? a.Height() / 2 : a.Height();
    // Limits the columns compared, while rows still advance by the full width; `columns` must not
    // exceed it.
    const int used = columns < 0 ? width : (chroma ? columns / 2 : columns);
    const std::uint8_t* pa = plane == 0 ? a.Y() : plane == 1 ? a.Cb() : a.Cr();
    const std::uint8_t* pb = plane == 0 ? b.Y() : plane == 1 ? b.Cb() : b.Cr();
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < used; ++x) {
            double d = static_cast<double>(pa[y * width + x]) - pb[y * width + x];
            sum += d * d;
        }
    // Also avoids dividing by zero below, including when no samples are counted.
    if (sum == 0)
        return std::numeric_limits<double>::infinity();
    double mse = sum / (static_cast<double>(used) * height);
    // A difference of 1 in every sample gives mse 1, about 48.13 dB.
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace umbrekenc
