#pragma once

// Encoders for the video of synthetic clips, chosen by the clip's codec byte.
// Pictures come in as I420 planes (luma then the two quarter-size chroma
// planes, no padding).

#include "WinTypes.h"

#include <memory>
#include <string>
#include <vector>

class CVideoEncoder {
public:
    virtual ~CVideoEncoder() = default;
    // Encodes one picture, as a key frame when asked; false on failure.
    virtual bool Encode(const win::BYTE* i420, bool key, std::vector<win::BYTE>& out) = 0;
};

// The encoder for a codec byte and picture size; null with a reason when the
// codec has none. The MPEG-4 codecs (5, 6, 7) share one bitstream kind; the
// field codec (8) uses the field format's test encoder.
std::unique_ptr<CVideoEncoder> CreateVideoEncoder(int codec, int width, int height, int quant, int fps,
                                                  std::string& error);
