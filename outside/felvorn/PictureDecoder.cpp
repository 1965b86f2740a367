#include "PictureDecoder.h"

#include <cstring>

using namespace win;
using felvorn::tagMSGFRAME;

namespace {

// Frames that are already pictures: a recorder's test mode sends the
// pixels themselves, so the picture path can be exercised without a codec.
class CRawPictureDecoder : public CPictureDecoder {
public:
    bool Decode(const tagMSGFRAME& frame, std::vector<BYTE>& picture, int& width, int& height) override
    {
        const int rows = frame.nHeight < 0 ? -frame.nHeight : frame.nHeight;
        const std::size_t size = static_cast<std::size_t>(frame.wWidth) * static_cast<std::size_t>(rows) * 3u;
        if (frame.wWidth == 0 || rows == 0 || frame.frame.size() != size || size > NET_MAX_PICTURE_BYTES)
            return false;
        picture.assign(frame.frame.begin(), frame.frame.end());
        width = frame.wWidth;
        height = frame.nHeight;
        return true;
    }

    bool Accepts(const tagMSGFRAME& frame) const override { return (frame.byFlags & felvorn::FRAME_FLAG_RAW) != 0; }
};

} // namespace

std::unique_ptr<CPictureDecoder> CreatePictureDecoder(const tagMSGFRAME& frame)
{
    if (frame.byFlags & felvorn::FRAME_FLAG_RAW)
        return std::make_unique<CRawPictureDecoder>();
    return nullptr;
}
