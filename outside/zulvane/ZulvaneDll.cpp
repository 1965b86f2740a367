#include "ZulvaneDll.h"

#include <xvid.h>

#include <cstring>
#include <mutex>

namespace {

// The decoder's bit reader fetches whole words and may look a few bytes past
// the end of the frame.
constexpr std::size_t INPUT_PADDING = 64;

constexpr int MAX_WIDTH = 4096;
constexpr int MAX_HEIGHT = 4096;

// xvidcore's packed BGR output converts two rows and two columns at a time
// (an odd last row or column is left unwritten, a single one not written at
// all), and its fast converters write whole blocks of 16 pixels, rounding up
// past the end of a row; at a width of 2 they write rows below the picture.
// So only even sizes from 4 x 2 are decoded, into a picture of our own whose
// rows have room for the blocks, with spare rows behind it.
constexpr int MIN_WIDTH = 4;
constexpr int MIN_HEIGHT = 2;
constexpr int ROW_BLOCK = 16;
constexpr int SPARE_ROWS = 16;

int OutputStride(int width)
{
    return (width + ROW_BLOCK - 1) / ROW_BLOCK * ROW_BLOCK * 3;
}

void InitXvid()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xvid_gbl_init_t init{};
        init.version = XVID_VERSION;
        xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    });
}

} // namespace

CZulvaneDll::CZulvaneDll() = default;

CZulvaneDll::~CZulvaneDll()
{
    if (m_pHandle)
        xvid_decore(m_pHandle, XVID_DEC_DESTROY, nullptr, nullptr);
}

int CZulvaneDll::MPEG4DecodeInit(int nWidth, int nHeight, int nMode, int nFlag, int /*nReserved*/)
{
    if (m_pHandle) {
        xvid_decore(m_pHandle, XVID_DEC_DESTROY, nullptr, nullptr);
        m_pHandle = nullptr;
    }
    m_bHaveVol = false;
    if (nWidth < MIN_WIDTH || nHeight < MIN_HEIGHT || nWidth > MAX_WIDTH || nHeight > MAX_HEIGHT || nWidth % 2 != 0 ||
        nHeight % 2 != 0 || nMode < 0 || nMode > 2)
        return 0;
    InitXvid();
    xvid_dec_create_t create{};
    create.version = XVID_VERSION;
    create.width = nWidth;
    create.height = nHeight;
    if (xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr) < 0 || !create.handle)
        return 0;
    m_pHandle = create.handle;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nMode = nMode;
    m_nFlag = nFlag;
    m_output.assign(static_cast<std::size_t>(OutputStride(nWidth)) * static_cast<std::size_t>(nHeight + SPARE_ROWS), 0);
    return 1;
}

int CZulvaneDll::MPEG4Decode(const win::BYTE* pSrc, win::BYTE* pDst, int nWidth, int nHeight, win::DWORD nLength,
                             int /*nReserved*/, int nMode)
{
    if (!m_pHandle || !pSrc || !pDst || nWidth != m_nWidth || nHeight != m_nHeight || nMode != m_nMode)
        return -1;
    if (nLength == 0 || nLength > MAX_FRAME_LENGTH)
        return 0;
    m_input.resize(nLength + INPUT_PADDING);
    std::memcpy(m_input.data(), pSrc, nLength);
    std::memset(m_input.data() + nLength, 0, INPUT_PADDING);

    int used = 0;
    const int total = static_cast<int>(nLength);
    while (used < total) {
        xvid_dec_frame_t frame{};
        frame.version = XVID_VERSION;
        frame.general = XVID_LOWDELAY | (m_nFlag ? XVID_DEBLOCKY | XVID_DEBLOCKUV : 0);
        frame.bitstream = m_input.data() + used;
        frame.length = total - used;
        xvid_dec_stats_t stats{};
        stats.version = XVID_VERSION;
        if (!m_bHaveVol) {
            // Until the stream has told its size nothing may be written: ask
            // for no picture, so that a frame that is not a header is skipped.
            frame.output.csp = XVID_CSP_NULL;
        } else {
            frame.output.csp = XVID_CSP_BGR | (m_nMode == 0 ? 0 : XVID_CSP_VFLIP);
            frame.output.plane[0] = m_output.data();
            frame.output.stride[0] = OutputStride(m_nWidth);
        }
        const int n = xvid_decore(m_pHandle, XVID_DEC_DECODE, &frame, &stats);
        if (n < 0)
            return 0;
        if (stats.type == XVID_TYPE_VOL) {
            m_bHaveVol = stats.data.vol.width == m_nWidth && stats.data.vol.height == m_nHeight;
            if (!m_bHaveVol)
                return 0;
        } else if (stats.type > 0) {
            if (!m_bHaveVol)
                return 0;
            const std::size_t row = static_cast<std::size_t>(m_nWidth) * 3u;
            const std::size_t stride = static_cast<std::size_t>(OutputStride(m_nWidth));
            for (int y = 0; y < m_nHeight; ++y) {
                const auto at = static_cast<std::size_t>(y);
                std::memcpy(pDst + row * at, m_output.data() + stride * at, row);
            }
            return 1;
        }
        if (n == 0)
            return 0;
        used += n;
    }
    return 0;
}

int CZulvaneDll::MPEG4DecodeClose(int /*nMode*/)
{
    if (!m_pHandle)
        return 0;
    xvid_decore(m_pHandle, XVID_DEC_DESTROY, nullptr, nullptr);
    m_pHandle = nullptr;
    m_bHaveVol = false;
    m_output.clear();
    m_output.shrink_to_fit();
    return 1;
}
