/*
 * Picks an adapter for the codec number and passes each frame on to it. An adapter owns its
 * library decoder, opens it in its constructor and closes it in its destructor, so the decoding
 * state lasts from frame to frame. Both adapters deliver packed 24-bit rows and tell the row order
 * by the sign of the height. With an unknown codec number there is no adapter, and IsReady and
 * Decode return false.
 */
#include "ClipVideoDecoder.h"

#include "UmbrekDisplaySetup.h"
#include "ZulvaneDll.h"
#include "clip/ClipFormat.h"

#include <climits>
#include <cstdint>

using win::BYTE;
using win::DWORD;

// The common interface of the adapters. The header only declares it, which keeps the decoder
// libraries out of the files that include the header.
class CClipVideoDecoder::CCodec {
public:
    virtual ~CCodec() = default;
    virtual bool IsReady() const = 0;
    virtual bool Decode(const BYTE* pData, std::size_t nLength, std::vector<BYTE>& picture, int& width,
                        int& height) = 0;
    // Does nothing by default, and the field codec leaves it so.
    virtual void SetPicturesForAnotherThread(bool) {}
};

namespace {

// Codec 6 comes out top row first, 5 and 7 bottom row first.
class CMpeg4Codec : public CClipVideoDecoder::CCodec {
public:
    CMpeg4Codec(BYTE byCodec, int nWidth, int nHeight) : m_nWidth(nWidth), m_nHeight(nHeight)
    {
        // Codec 5 gives mode 1, codec 6 mode 0 and codec 7 mode 2. Init, decode and close must all
        // be given the same mode, so it is kept as a member.
        m_nMode = byCodec == CLIP_VIDEO_MPEG4_A ? 1 : byCodec == CLIP_VIDEO_MPEG4_B ? 0 : 2;
        const int flag = byCodec == CLIP_VIDEO_MPEG4_C ? 1 : 0;
        // The size is tested first, so the library is not initialised for a picture outside 1 x 1
        // to 720 x 576.
        m_bReady = m_nWidth > 0 && m_nHeight > 0 && m_nWidth <= 720 && m_nHeight <= 576 &&
                   m_decoder.MPEG4DecodeInit(m_nWidth, m_nHeight, m_nMode, flag, 0) == 1;
    }
    ~CMpeg4Codec() override { m_decoder.MPEG4DecodeClose(m_nMode); }

    void SetPicturesForAnotherThread(bool bOther) override { m_decoder.SetPicturesForAnotherThread(bOther); }

    bool IsReady() const override { return m_bReady; }

    bool Decode(const BYTE* pData, std::size_t nLength, std::vector<BYTE>& picture, int& width, int& height) override
    {
        // The length limit also keeps the cast to DWORD below from losing bits.
        if (!m_bReady || !pData || nLength == 0 || nLength > CZulvaneDll::MAX_FRAME_LENGTH)
            return false;
        // A 352 x 288 picture takes 304128 bytes. The resize comes before decoding, so after a
        // failed call picture may have a new size but holds no valid frame.
        picture.resize(static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(m_nHeight) * 3u);
        if (m_decoder.MPEG4Decode(pData, picture.data(), m_nWidth, m_nHeight, static_cast<DWORD>(nLength), 0,
                                  m_nMode) < 1)
            return false;
        width = m_nWidth;
        // Mode 0 is codec 6, whose rows come top first: a 288-line picture is reported as -288.
        height = m_nMode == 0 ? -m_nHeight : m_nHeight;
        return true;
    }

private:
    CZulvaneDll m_decoder;
    int m_nWidth;
    int m_nHeight;
    int m_nMode = 0;
    bool m_bReady = false;
};

// 24-bit pictures, deinterlaced, rows top first, the 16 extra coded columns
// dropped.
class CFieldCodec : public CClipVideoDecoder::CCodec {
public:
    CFieldCodec(int nWidth, int nHeight) : m_nHeight(nHeight)
    {
        tag_INITIALIZE_PARAM param = UmbrekDisplaySetup(nWidth, nHeight);
        // Kept from the setup because the coded width, not the picture width, determines how large
        // the output buffer in Decode must be.
        m_nCodedWidth = param.nWidth;
        m_bReady = nWidth > 0 && nHeight > 0 && nWidth <= 720 && nHeight <= 576 && m_decoder.Initialize(&param) != 0;
    }
    ~CFieldCodec() override { m_decoder.Release(); }

    bool IsReady() const override { return m_bReady; }

    bool Decode(const BYTE* pData, std::size_t nLength, std::vector<BYTE>& picture, int& width, int& height) override
    {
        // The source length is passed as a signed 32-bit number, hence this upper limit.
        if (!m_bReady || !pData || nLength == 0 || nLength > static_cast<std::size_t>(INT32_MAX))
            return false;
        // The decoder writes at most the coded size (and three bytes more
        // for its packed formats).
        m_buffer.resize(static_cast<std::size_t>(m_nCodedWidth) * static_cast<std::size_t>(m_nHeight) * 3u + 16u);
        // The decoder is given a private copy, so the caller's const data is never handed to it.
        m_input.assign(pData, pData + nLength);
        tag_DECOMPRESS_PARAM param{};
        param.pSrc = m_input.data();
        param.nSrcLength = static_cast<std::int32_t>(m_input.size());
        param.pDst = m_buffer.data();
        if (!m_decoder.Decompress(&param))
            return false;
        // A negative dimension would wrap to a huge value here, so size may be used only after the
        // sign tests below.
        const std::size_t size =
            static_cast<std::size_t>(param.nOutWidth) * static_cast<std::size_t>(param.nOutHeight) * 3u;
        // The 16 spare bytes do not count as picture space; the reported picture must fit the
        // coded size alone.
        if (param.nOutWidth <= 0 || param.nOutHeight <= 0 || size > m_buffer.size() - 16u)
            return false;
        // Copies just the reported picture. Unlike the MPEG-4 codec, this one leaves picture
        // untouched when decoding fails.
        picture.assign(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(size));
        width = param.nOutWidth;
        height = -param.nOutHeight;
        return true;
    }

private:
    CUmbrek m_decoder;
    int m_nHeight;
    int m_nCodedWidth = 0;
    bool m_bReady = false;
    std::vector<BYTE> m_buffer;
    std::vector<BYTE> m_input;
};

} // namespace

CClipVideoDecoder::CClipVideoDecoder(BYTE byCodec, int nWidth, int nHeight)
    : m_byCodec(byCodec), m_nWidth(nWidth), m_nHeight(nHeight)
{
    switch (byCodec) {
    case CLIP_VIDEO_MPEG4_A:
    case CLIP_VIDEO_MPEG4_B:
    case CLIP_VIDEO_MPEG4_C: m_pCodec = std::make_unique<CMpeg4Codec>(byCodec, nWidth, nHeight); break;
    case CLIP_VIDEO_FIELD: m_pCodec = std::make_unique<CFieldCodec>(nWidth, nHeight); break;
    default: break;
    }
}

// Defined here because unique_ptr needs the complete CCodec to delete it.
CClipVideoDecoder::~CClipVideoDecoder() = default;

bool CClipVideoDecoder::Supports(BYTE byCodec)
{
    // This list must name the same codecs as the constructor's switch.
    return byCodec == CLIP_VIDEO_MPEG4_A || byCodec == CLIP_VIDEO_MPEG4_B || byCodec == CLIP_VIDEO_MPEG4_C ||
           byCodec == CLIP_VIDEO_FIELD;
}

bool CClipVideoDecoder::IsReady() const { return m_pCodec && m_pCodec->IsReady(); }

bool CClipVideoDecoder::Accepts(BYTE byCodec, int nWidth, int nHeight) const
{
    // Compares with the size given to the constructor, not the size of decoded pictures, and says
    // nothing about whether the decoder is ready.
    return byCodec == m_byCodec && nWidth == m_nWidth && nHeight == m_nHeight;
}

bool CClipVideoDecoder::Decode(const BYTE* pData, std::size_t nLength, std::vector<BYTE>& picture, int& width,
                               int& height)
{
    return m_pCodec && m_pCodec->Decode(pData, nLength, picture, width, height);
}

void CClipVideoDecoder::SetPicturesForAnotherThread(bool bOther)
{
    if (m_pCodec)
        m_pCodec->SetPicturesForAnotherThread(bOther);
}
