#pragma once

// Turns the compressed frames of one camera's stream into 24-bit BGR
// pictures. One decoder per stream and camera, fed every frame in order
// (prime frames included), since predicted frames build on the ones before.
// Codecs the library has no decoder for give no picture: the frame is then
// delivered on its own (STATEDEFINE_DATA_FRAMEONLY).

#include "wire/WireProtocol.h"

#include <memory>
#include <vector>

class CPictureDecoder {
public:
    virtual ~CPictureDecoder() = default;

    // Decodes one frame. On true, picture holds width x |height| x 3 bytes
    // (height negative when rows are stored top-down), at most 720 x 576.
    virtual bool Decode(const felvorn::tagMSGFRAME& frame, std::vector<win::BYTE>& picture, int& width,
                        int& height) = 0;

    // The decoder serves frames of this kind without being made anew.
    virtual bool Accepts(const felvorn::tagMSGFRAME& frame) const = 0;

    // The pictures go to another thread next, so they may be written past
    // this core's caches (the same bytes).
    virtual void SetPicturesForAnotherThread(bool) {}
};

// A decoder for the frame's codec, or null when the library has none.
std::unique_ptr<CPictureDecoder> CreatePictureDecoder(const felvorn::tagMSGFRAME& frame);
