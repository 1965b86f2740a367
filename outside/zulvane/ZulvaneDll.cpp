#include "ZulvaneDll.h"

#include "ColorConvert.h"

#include <xvid.h>

#include <cstring>
#include <mutex>

namespace {

// The decoder's bit reader fetches whole words and may look a few bytes past
// the end of the frame.
constexpr std::size_t INPUT_PADDING = 64;

constexpr int MAX_WIDTH = 4096;
constexpr int MAX_HEIGHT = 4096;

// The decoder hands its picture over as planes and the picture is converted
// from them straight into the caller's buffer, 3 x width bytes a row. The
// converter works on pairs of rows and columns: only even sizes from 4 x 2
// are decoded.
constexpr int MIN_WIDTH = 4;
constexpr int MIN_HEIGHT = 2;

// The planes' rows are whole blocks of sixteen, with room behind the last,
// whatever width the decoder's copy rounds to.
constexpr int PLANE_SPARE = 64;

int PlaneStride(int width)
{
    return (width + 15) / 16 * 16;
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
    m_planes.assign(static_cast<std::size_t>(PlaneStride(nWidth)) * static_cast<std::size_t>(nHeight) * 3u / 2u +
                        PLANE_SPARE,
                    0);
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
            const int stride = PlaneStride(m_nWidth);
            frame.output.csp = XVID_CSP_PLANAR;
            frame.output.plane[0] = m_planes.data();
            frame.output.plane[1] = m_planes.data() + stride * m_nHeight;
            frame.output.plane[2] = m_planes.data() + stride * m_nHeight * 5 / 4;
            frame.output.stride[0] = stride;
            frame.output.stride[1] = frame.output.stride[2] = stride / 2;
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
            const auto* y = static_cast<const win::BYTE*>(frame.output.plane[0]);
            const auto* u = static_cast<const win::BYTE*>(frame.output.plane[1]);
            const auto* v = static_cast<const win::BYTE*>(frame.output.plane[2]);
            // Modes 1 and 2 deliver the bottom row first.
            const int row = m_nWidth * 3;
            win::BYTE* first = m_nMode == 0 ? pDst : pDst + static_cast<std::ptrdiff_t>(row) * (m_nHeight - 1);
            umbrek::Yv12ToBgr(first, m_nMode == 0 ? row : -row, y, u, v, frame.output.stride[0],
                              frame.output.stride[1], m_nWidth, m_nHeight, m_bForAnotherThread);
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
    m_planes.clear();
    m_planes.shrink_to_fit();
    return 1;
}
