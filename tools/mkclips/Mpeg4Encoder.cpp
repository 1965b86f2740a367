/*
 * Wraps an xvidcore encoder that turns I420 pictures into MPEG-4 bitstream, one picture per call.
 * The constructor sets the library up once, creates the encoder and sizes the output buffer; when
 * creation fails the handle stays null and Encode returns false. Headers found on a key frame are
 * remembered in m_vol and put before later key frames that come without them.
 */
#include "Mpeg4Encoder.h"

#include <xvid.h>

#include <algorithm>
#include <mutex>

namespace {

void InitXvid()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xvid_gbl_init_t init{};
        init.version = XVID_VERSION;
        xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    });
}

// Offset of the first VOP start code (00 00 01 B6); everything before it is
// stream headers.
std::size_t FirstVop(const std::vector<win::BYTE>& data)
{
    for (std::size_t i = 0; i + 3 < data.size(); ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6)
            return i;
    // The size stands for "no VOP found"; Encode then neither stores nor inserts headers.
    return data.size();
}

} // namespace

CMpeg4Encoder::CMpeg4Encoder(int width, int height, int quant, int fps)
    : m_nWidth(width), m_nHeight(height), m_nQuant(std::clamp(quant, 1, 31))
{
    InitXvid();
    xvid_enc_create_t create{};
    create.version = XVID_VERSION;
    create.width = width;
    create.height = height;
    // A frame lasts fincr / fbase seconds, so 10 fps gives 1/10; fbase is kept at 1 or more.
    create.fincr = 1;
    create.fbase = std::max(1, fps);
    create.max_key_interval = 1 << 20; // key frames are chosen by the caller
    create.max_bframes = 0;
    create.num_threads = 0;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) >= 0)
        m_pHandle = create.handle;
    // Raw I420 takes 1.5 bytes a pixel; this is twice that plus 4096, so 352x288 gets 308224
    // bytes.
    m_buffer.resize(static_cast<std::size_t>(width) * height * 3 + 4096);
}

CMpeg4Encoder::~CMpeg4Encoder()
{
    if (m_pHandle)
        xvid_encore(m_pHandle, XVID_ENC_DESTROY, nullptr, nullptr);
}

bool CMpeg4Encoder::Encode(const win::BYTE* i420, bool key, std::vector<win::BYTE>& out)
{
    if (!m_pHandle)
        return false;
    xvid_enc_frame_t frame{};
    frame.version = XVID_VERSION;
    frame.vop_flags = XVID_VOP_HALFPEL | XVID_VOP_INTER4V;
    frame.motion = XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16;
    frame.input.csp = XVID_CSP_I420;
    const std::size_t lumaSize = static_cast<std::size_t>(m_nWidth) * m_nHeight;
    frame.input.plane[0] = const_cast<win::BYTE*>(i420);
    frame.input.stride[0] = m_nWidth;
    // The planes lie back to back: at 352x288 the chroma planes start at bytes 101376 and 126720.
    frame.input.plane[1] = const_cast<win::BYTE*>(i420) + lumaSize;
    frame.input.stride[1] = m_nWidth / 2;
    frame.input.plane[2] = const_cast<win::BYTE*>(i420) + lumaSize + lumaSize / 4;
    frame.input.stride[2] = m_nWidth / 2;
    frame.type = key ? XVID_TYPE_IVOP : XVID_TYPE_PVOP;
    frame.quant = m_nQuant;
    frame.bitstream = m_buffer.data();
    frame.length = static_cast<int>(m_buffer.size());
    const int n = xvid_encore(m_pHandle, XVID_ENC_ENCODE, &frame, nullptr);
    if (n <= 0)
        return false;
    std::vector<win::BYTE> data(m_buffer.begin(), m_buffer.begin() + n);
    if (key) {
        const std::size_t vop = FirstVop(data);
        if (vop > 0 && vop < data.size())
            m_vol.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(vop));
        else if (vop == 0 && !m_vol.empty())
            data.insert(data.begin(), m_vol.begin(), m_vol.end());
    }
    out = std::move(data);
    return true;
}
