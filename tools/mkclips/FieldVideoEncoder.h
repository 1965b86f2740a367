#pragma once

#include "VideoEncoder.h"

#include <memory>

namespace umbrekenc {
class CFrameEncoder;
}

// The recorders' field video (codec 8) through the field format's test
// encoder: key frames are intra coded, the others conditional replenishment
// against the key picture. Frames over 288 lines high carry two fields (the
// even and the odd lines); lower ones one picture. The coded width is the
// picture's (720 for a 704-wide picture, the format's wide size); the
// decoder drops the rightmost 16 coded columns.
class CFieldVideoEncoder : public CVideoEncoder {
public:
    CFieldVideoEncoder(int width, int height, int quality);
    ~CFieldVideoEncoder() override;

    // The coded width for a picture width; 0 when the format cannot carry it.
    static int CodedWidth(int width);

    bool Encode(const win::BYTE* i420, bool key, std::vector<win::BYTE>& out) override;

private:
    int m_nWidth;
    int m_nHeight;
    int m_nCodedWidth;
    std::unique_ptr<umbrekenc::CFrameEncoder> m_pEncoder;
};
