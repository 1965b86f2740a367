/*
 * Chooses and runs the decoder for a stream's frames: raw frames are checked and copied, coded
 * ones go to CClipVideoDecoder. The caller keeps a decoder while Accepts holds and asks
 * CreatePictureDecoder for another when it does not.
 */
#include "PictureDecoder.h"

#include "ClipVideoDecoder.h"

#include <climits>
#include <cstring>

using namespace win;
using felvorn::tagMSGFRAME;

namespace {

// A negative height marks top-down rows; only the row count matters for sizes.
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
        // The payload must match the dimensions exactly: 352 x 288 needs 304128 bytes, and one
        // byte more or less gives no picture.
        if (frame.wWidth == 0 || Rows(frame) == 0 || frame.frame.size() != size || size > NET_MAX_PICTURE_BYTES)
            return false;
        picture.assign(frame.frame.begin(), frame.frame.end());
        width = frame.wWidth;
        // The sign is passed on, so the client still learns the row order.
        height = frame.nHeight;
        return true;
    }

    bool Accepts(const tagMSGFRAME& frame) const override { return (frame.byFlags & felvorn::FRAME_FLAG_RAW) != 0; }
};

// Codecs 5 to 8 through the suite's decoders.
class CCodedPictureDecoder : public CPictureDecoder {
public:
    explicit CCodedPictureDecoder(const tagMSGFRAME& frame)
        : m_decoder(frame.byCodec, frame.wWidth, Rows(frame))
    {
    }

    bool Decode(const tagMSGFRAME& frame, std::vector<BYTE>& picture, int& width, int& height) override
    {
        return m_decoder.Decode(frame.frame.data(), frame.frame.size(), picture, width, height);
    }

    bool Accepts(const tagMSGFRAME& frame) const override
    {
        // A raw frame has to be turned away here even when codec and size match, since its bytes
        // are pixels.
        return !(frame.byFlags & felvorn::FRAME_FLAG_RAW) && m_decoder.Accepts(frame.byCodec, frame.wWidth, Rows(frame));
    }

    void SetPicturesForAnotherThread(bool bOther) override { m_decoder.SetPicturesForAnotherThread(bOther); }

private:
    CClipVideoDecoder m_decoder;
};

} // namespace

std::unique_ptr<CPictureDecoder> CreatePictureDecoder(const tagMSGFRAME& frame)
{
    // The raw flag is tested first, so the codec byte of a raw frame does not matter.
    if (frame.byFlags & felvorn::FRAME_FLAG_RAW)
        return std::make_unique<CRawPictureDecoder>();
    if (!CClipVideoDecoder::Supports(frame.byCodec))
        return nullptr;
    return std::make_unique<CCodedPictureDecoder>(frame);
}
