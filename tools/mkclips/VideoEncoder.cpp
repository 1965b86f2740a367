#include "VideoEncoder.h"

#include "FieldVideoEncoder.h"
#include "Mpeg4Encoder.h"
#include "clip/ClipFormat.h"

std::unique_ptr<CVideoEncoder> CreateVideoEncoder(int codec, int width, int height, int quant, int fps,
                                                  std::string& error)
{
    switch (codec) {
    case CLIP_VIDEO_MPEG4_A:
    case CLIP_VIDEO_MPEG4_B:
    case CLIP_VIDEO_MPEG4_C: {
        auto encoder = std::make_unique<CMpeg4Encoder>(width, height, quant, fps);
        if (!encoder->IsValid()) {
            error = "the MPEG-4 encoder cannot be created for " + std::to_string(width) + "x" +
                    std::to_string(height);
            return nullptr;
        }
        return encoder;
    }
    case CLIP_VIDEO_FIELD:
        // Codes that give a picture the field format cannot carry (a coded
        // width that is no multiple of 16, an odd field height) have none.
        if (CFieldVideoEncoder::CodedWidth(width) == 0 || height <= 0 || height > 576 ||
            (height > 288 && height % 2 != 0)) {
            error = "the field video format cannot carry " + std::to_string(width) + "x" + std::to_string(height);
            return nullptr;
        }
        // A fixed quantiser of 1..31 as a quality of 100..40.
        return std::make_unique<CFieldVideoEncoder>(width, height, 100 - 2 * (quant - 1));
    default:
        error = "no encoder for video codec " + std::to_string(codec);
        return nullptr;
    }
}
