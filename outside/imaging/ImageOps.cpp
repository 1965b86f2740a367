/*
 * Blurs, sharpens, greys and enlarges or shrinks packed three-byte pictures in buffers the caller
 * owns. The two 3 x 3 filters share one loop and differ only in the kernel they pass to it, while
 * the grey conversion and the zoom walk the pixels themselves. Pointers and sizes are checked
 * before the first write, and no state is kept between calls.
 */
#include "ImageOps.h"

#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

bool Describable(int width, int height)
{
    // The largest picture any client handles is 720 x 576; anything far
    // beyond is a caller's mistake, not a picture.
    return width > 0 && height > 0 && width <= 8192 && height <= 8192;
}

// The kernel gets one channel's centre byte and the sum of its eight neighbours, and must return
// 0..255 because the result is cut to a byte.
template <typename Kernel>
bool Filter3x3(const std::uint8_t* source, std::uint8_t* destination, int width, int height, Kernel kernel)
{
    if (!source || !destination || !Describable(width, height))
        return false;
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    // Copying everything first gives the border its values, since the loops below skip it. A
    // picture under three pixels wide or high is therefore just copied.
    std::memcpy(destination, source, stride * static_cast<std::size_t>(height));
    for (int y = 1; y + 1 < height; ++y) {
        const std::uint8_t* above = source + (y - 1) * stride;
        const std::uint8_t* row = source + y * stride;
        const std::uint8_t* below = source + (y + 1) * stride;
        std::uint8_t* out = destination + y * stride;
        for (int x = 1; x + 1 < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // The same channel of the left, middle and right pixels, three bytes apart.
                const std::size_t l = static_cast<std::size_t>(x - 1) * 3 + c;
                const std::size_t m = l + 3;
                const std::size_t r = m + 3;
                const int neighbours = above[l] + above[m] + above[r] + row[l] + row[r] + below[l] + below[m] +
                                       below[r];
                out[m] = static_cast<std::uint8_t>(kernel(row[m], neighbours));
            }
    }
    return true;
}

} // namespace

bool BoxBlur3x3(const std::uint8_t* source, std::uint8_t* destination, int width, int height)
{
    // Adding 4 rounds to nearest. Nine bytes of 255 give 2299 / 9 = 255, so no clamp is needed.
    return Filter3x3(source, destination, width, height,
                     [](int centre, int neighbours) { return (centre + neighbours + 4) / 9; });
}

bool Sharpen3x3(const std::uint8_t* source, std::uint8_t* destination, int width, int height)
{
    return Filter3x3(source, destination, width, height, [](int centre, int neighbours) {
        // The weights add up to 8, so flat areas keep their value: centre 100 with neighbours 800
        // gives 800 / 8 = 100. A centre of 200 there gives 300, clamped to 255.
        const int v = 16 * centre - neighbours;
        // Floor for negatives, whatever the compiler does with >> on them.
        const int shifted = v >= 0 ? v / 8 : -((-v + 7) / 8);
        return std::clamp(shifted, 0, 255);
    });
}

bool Luminance(std::uint8_t* picture, int width, int height)
{
    if (!picture || !Describable(width, height))
        return false;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint8_t* p = picture + i * 3;
        // The weights total 1000, so white stays 255. Red is p[2], as pixels are stored B,G,R.
        const int y = (299 * p[2] + 587 * p[1] + 114 * p[0] + 500) / 1000;
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(y);
    }
    return true;
}

bool ZoomRegion(const std::uint8_t* source, int width, int height, int x, int y, int regionWidth, int regionHeight,
                std::uint8_t* destination, int destinationWidth, int destinationHeight)
{
    if (!source || !destination || !Describable(width, height) ||
        !Describable(destinationWidth, destinationHeight))
        return false;
    if (x < 0 || y < 0 || regionWidth <= 0 || regionHeight <= 0 || x + regionWidth > width ||
        y + regionHeight > height)
        return false;
    const std::size_t sourceStride = static_cast<std::size_t>(width) * 3;
    const std::size_t destinationStride = static_cast<std::size_t>(destinationWidth) * 3;
    for (int dy = 0; dy < destinationHeight; ++dy) {
        // As dy stays below destinationHeight, the quotient stays below regionHeight and the row
        // inside the region. Four rows stretched to eight are read as 0,0,1,1,2,2,3,3.
        const int sy = y + static_cast<int>(static_cast<long long>(dy) * regionHeight / destinationHeight);
        const std::uint8_t* row = source + static_cast<std::size_t>(sy) * sourceStride;
        std::uint8_t* out = destination + static_cast<std::size_t>(dy) * destinationStride;
        for (int dx = 0; dx < destinationWidth; ++dx) {
            const int sx = x + static_cast<int>(static_cast<long long>(dx) * regionWidth / destinationWidth);
            std::memcpy(out + static_cast<std::size_t>(dx) * 3, row + static_cast<std::size_t>(sx) * 3, 3);
        }
    }
    return true;
}

} // namespace imaging
