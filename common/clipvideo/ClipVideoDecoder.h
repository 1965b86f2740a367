#pragma once

// Turns the compressed video frames of one stream into 24-bit BGR pictures
// with the suite's decoders: codecs 5, 6 and 7 through the MPEG-4 codec
// library, codec 8 through the field decoder, each set up as the clip player
// plays it. One decoder per stream and picture size, fed every frame in order
// (reference frames included), since predicted frames build on the ones
// before.

#include "WinTypes.h"

#include <cstddef>
#include <memory>
#include <vector>

class CClipVideoDecoder {
public:
    // The codec number of a clip record or a network frame (byCodec); the
    // picture size the stream was coded at.
    CClipVideoDecoder(win::BYTE byCodec, int nWidth, int nHeight);
    ~CClipVideoDecoder();
    CClipVideoDecoder(const CClipVideoDecoder&) = delete;
    CClipVideoDecoder& operator=(const CClipVideoDecoder&) = delete;

    static bool Supports(win::BYTE byCodec);

    // The decoder could be set up for its codec and size.
    bool IsReady() const;
    // Frames of this codec and size go to this decoder without making it anew.
    bool Accepts(win::BYTE byCodec, int nWidth, int nHeight) const;

    // Decodes one frame. On true, picture holds width x |height| x 3 bytes
    // (height negative when rows are stored top-down), at most 720 x 576.
    bool Decode(const win::BYTE* pData, std::size_t nLength, std::vector<win::BYTE>& picture, int& width,
                int& height);

    // The pictures go to another thread next: codecs that can write them
    // past this core's caches do (the same bytes).
    void SetPicturesForAnotherThread(bool bOther);

    class CCodec;

private:
    win::BYTE m_byCodec;
    int m_nWidth;
    int m_nHeight;
    std::unique_ptr<CCodec> m_pCodec;
};
