#include "ColorConvert.h"

#include "XvidCore.h"

#include <algorithm>
#include <mutex>

namespace umbrek {

namespace {

inline std::int16_t Sat16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }
inline std::uint8_t Clamp8(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

} // namespace

void Yv12ToBgrPortable(std::uint8_t* dst, int dstStride, const std::uint8_t* y,
                       const std::uint8_t* cb, const std::uint8_t* cr, int yStride, int uvStride,
                       int width, int height)
{
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* yLine = y + row * yStride;
        const std::uint8_t* uLine = cb + (row / 2) * uvStride;
        const std::uint8_t* vLine = cr + (row / 2) * uvStride;
        std::uint8_t* out = dst + row * dstStride;
        for (int x = 0; x < width; ++x) {
            int u = uLine[x / 2] - 128;
            int v = vLine[x / 2] - 128;
            int blue = u * 129;
            int green = Sat16(u * 25 + v * 52);
            int red = v * 102;
            int luma = (yLine[x] - 16) * 74;
            out[3 * x + 0] = Clamp8(Sat16(luma + blue) >> 6);
            out[3 * x + 1] = Clamp8(Sat16(luma - green) >> 6);
            out[3 * x + 2] = Clamp8(Sat16(luma + red) >> 6);
        }
    }
}

void Yv12ToBgr(std::uint8_t* dst, int dstStride, const std::uint8_t* y, const std::uint8_t* cb,
               const std::uint8_t* cr, int yStride, int uvStride, int width, int height)
{
#if UMBREK_HAVE_XVIDCORE
    yv12_to_bgr_mmx(dst, dstStride, y, cb, cr, yStride, uvStride, width, height, 0);
#else
    Yv12ToBgrPortable(dst, dstStride, y, cb, cr, yStride, uvStride, width, height);
#endif
}

void InitColorSpace()
{
#if UMBREK_HAVE_XVIDCORE
    // The tables are process-wide inside xvidcore; filling them while another
    // decoder converts would race, so it happens exactly once.
    static std::once_flag once;
    std::call_once(once, [] { colorspace_init(); });
#endif
}

} // namespace umbrek
