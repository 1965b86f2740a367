#include "VideoEncoder.h"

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
    default:
        error = "no encoder for video codec " + std::to_string(codec);
        return nullptr;
    }
}
