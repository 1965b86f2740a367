#pragma once

#include "VideoEncoder.h"

// MPEG-4 part 2 pictures through xvidcore: no B-frames, a fixed quantiser, and
// the stream's VOL header in front of every key frame, so decoding can start
// at any key frame (the player steps back and starts clips there).
class CMpeg4Encoder : public CVideoEncoder {
public:
    CMpeg4Encoder(int width, int height, int quant, int fps);
    ~CMpeg4Encoder() override;

    bool IsValid() const { return m_pHandle != nullptr; }
    bool Encode(const win::BYTE* i420, bool key, std::vector<win::BYTE>& out) override;

private:
    void* m_pHandle = nullptr;
    int m_nWidth;
    int m_nHeight;
    int m_nQuant;
    std::vector<win::BYTE> m_vol; // VOS/VO/VOL headers of the first key frame
    std::vector<win::BYTE> m_buffer;
};
