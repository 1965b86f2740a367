#include "PictureDecoder.h"

#include "UmbrekDisplaySetup.h"
#include "ZulvaneDll.h"

#include <climits>
#include <cstring>

using namespace win;
using felvorn::tagMSGFRAME;

namespace {

int Rows(const tagMSGFRAME& frame)
{
    return frame.nHeight < 0 ? -frame.nHeight : frame.nHeight;
}

// Frames that are already pictures: a recorder's test mode sends the
// pixels themselves, so the picture path can be exercised without a codec.
class CRawPictureDecoder : public CPictureDecoder {
public:
    bool Decode(const tagMSGFRAME& frame, std::vector<BYTE>& picture, int& width, int& height) override
    {
        const std::size_t size = static_cast<std::size_t>(frame.wWidth) * static_cast<std::size_t>(Rows(frame)) * 3u;
        if (frame.wWidth == 0 || Rows(frame) == 0 || frame.frame.size() != size || size > NET_MAX_PICTURE_BYTES)
            return false;
        picture.assign(frame.frame.begin(), frame.frame.end());
        width = frame.wWidth;
        height = frame.nHeight;
        return true;
    }

    bool Accepts(const tagMSGFRAME& frame) const override { return (frame.byFlags & felvorn::FRAME_FLAG_RAW) != 0; }
};

// Codecs 5, 6 and 7 through the MPEG-4 codec library, with the mode and
// deblocking each codec is played with: codec 6 comes out top row first,
// the others bottom row first.
class CMpeg4PictureDecoder : public CPictureDecoder {
public:
    explicit CMpeg4PictureDecoder(const tagMSGFRAME& frame)
        : m_byCodec(frame.byCodec), m_nWidth(frame.wWidth), m_nHeight(Rows(frame))
    {
        m_nMode = m_byCodec == CLIP_VIDEO_MPEG4_A ? 1 : m_byCodec == CLIP_VIDEO_MPEG4_B ? 0 : 2;
        const int flag = m_byCodec == CLIP_VIDEO_MPEG4_C ? 1 : 0;
        m_bReady =
            m_nWidth > 0 && m_nHeight > 0 && m_decoder.MPEG4DecodeInit(m_nWidth, m_nHeight, m_nMode, flag, 0) == 1;
    }

    ~CMpeg4PictureDecoder() override { m_decoder.MPEG4DecodeClose(m_nMode); }

    bool Decode(const tagMSGFRAME& frame, std::vector<BYTE>& picture, int& width, int& height) override
    {
        if (!m_bReady || frame.frame.empty() || frame.frame.size() > CZulvaneDll::MAX_FRAME_LENGTH)
            return false;
        picture.resize(static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(m_nHeight) * 3u);
        if (m_decoder.MPEG4Decode(frame.frame.data(), picture.data(), m_nWidth, m_nHeight,
                                  static_cast<DWORD>(frame.frame.size()), 0, m_nMode) < 1)
            return false;
        width = m_nWidth;
        height = m_nMode == 0 ? -m_nHeight : m_nHeight;
        return true;
    }

    bool Accepts(const tagMSGFRAME& frame) const override
    {
        return !(frame.byFlags & felvorn::FRAME_FLAG_RAW) && frame.byCodec == m_byCodec && frame.wWidth == m_nWidth &&
               Rows(frame) == m_nHeight;
    }

private:
    CZulvaneDll m_decoder;
    BYTE m_byCodec;
    int m_nWidth;
    int m_nHeight;
    int m_nMode = 0;
    bool m_bReady = false;
};

// Codec 8 through the field decoder, set up as the clip player sets it up:
// 24-bit pictures, deinterlaced, rows top first, the 16 extra coded columns
// dropped.
class CFieldPictureDecoder : public CPictureDecoder {
public:
    explicit CFieldPictureDecoder(const tagMSGFRAME& frame) : m_nWidth(frame.wWidth), m_nHeight(Rows(frame))
    {
        tag_INITIALIZE_PARAM param = UmbrekDisplaySetup(m_nWidth, m_nHeight);
        m_nCodedWidth = param.nWidth;
        m_bReady = m_nWidth > 0 && m_nHeight > 0 && m_decoder.Initialize(&param) != 0;
    }

    ~CFieldPictureDecoder() override { m_decoder.Release(); }

    bool Decode(const tagMSGFRAME& frame, std::vector<BYTE>& picture, int& width, int& height) override
    {
        if (!m_bReady || frame.frame.empty() || frame.frame.size() > static_cast<std::size_t>(INT32_MAX))
            return false;
        // The decoder writes at most the coded size (and three bytes more
        // for its packed formats).
        m_buffer.resize(static_cast<std::size_t>(m_nCodedWidth) * static_cast<std::size_t>(m_nHeight) * 3u + 16u);
        m_input.assign(frame.frame.begin(), frame.frame.end());
        tag_DECOMPRESS_PARAM param{};
        param.pSrc = m_input.data();
        param.nSrcLength = static_cast<std::int32_t>(m_input.size());
        param.pDst = m_buffer.data();
        if (!m_decoder.Decompress(&param))
            return false;
        const std::size_t size =
            static_cast<std::size_t>(param.nOutWidth) * static_cast<std::size_t>(param.nOutHeight) * 3u;
        if (param.nOutWidth <= 0 || param.nOutHeight <= 0 || size > m_buffer.size() - 16u)
            return false;
        picture.assign(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(size));
        width = param.nOutWidth;
        height = -param.nOutHeight;
        return true;
    }

    bool Accepts(const tagMSGFRAME& frame) const override
    {
        return !(frame.byFlags & felvorn::FRAME_FLAG_RAW) && frame.byCodec == CLIP_VIDEO_FIELD &&
               frame.wWidth == m_nWidth && Rows(frame) == m_nHeight;
    }

private:
    CUmbrek m_decoder;
    int m_nWidth;
    int m_nHeight;
    int m_nCodedWidth = 0;
    bool m_bReady = false;
    std::vector<BYTE> m_buffer;
    std::vector<BYTE> m_input;
};

} // namespace

std::unique_ptr<CPictureDecoder> CreatePictureDecoder(const tagMSGFRAME& frame)
{
    if (frame.byFlags & felvorn::FRAME_FLAG_RAW)
        return std::make_unique<CRawPictureDecoder>();
    switch (frame.byCodec) {
    case CLIP_VIDEO_MPEG4_A:
    case CLIP_VIDEO_MPEG4_B:
    case CLIP_VIDEO_MPEG4_C:
        return std::make_unique<CMpeg4PictureDecoder>(frame);
    case CLIP_VIDEO_FIELD:
        return std::make_unique<CFieldPictureDecoder>(frame);
    default:
        return nullptr;
    }
}
