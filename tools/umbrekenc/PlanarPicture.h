#pragma once

// A planar 4:2:0 picture in the decoder's layout: luminance width x height,
// then Cb and Cr, each (width / 2) x (height / 2) with stride width / 2.

#include <cstdint>
#include <vector>

namespace umbrekenc {

class CPlanarPicture {
public:
    CPlanarPicture() = default;
    CPlanarPicture(int width, int height, std::uint8_t fill = 0);

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    int ChromaStride() const { return m_nWidth / 2; }
    int LumaSize() const { return m_nWidth * m_nHeight; }

    std::uint8_t* Y() { return m_vecData.data(); }
    std::uint8_t* Cb() { return m_vecData.data() + LumaSize(); }
    std::uint8_t* Cr() { return m_vecData.data() + LumaSize() + LumaSize() / 4; }
    const std::uint8_t* Y() const { return m_vecData.data(); }
    const std::uint8_t* Cb() const { return m_vecData.data() + LumaSize(); }
    const std::uint8_t* Cr() const { return m_vecData.data() + LumaSize() + LumaSize() / 4; }

    std::uint8_t* Data() { return m_vecData.data(); }
    const std::uint8_t* Data() const { return m_vecData.data(); }
    std::size_t Size() const { return m_vecData.size(); }

    bool operator==(const CPlanarPicture& other) const = default;

private:
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<std::uint8_t> m_vecData;
};

// A synthetic test scene (gradients, a sine pattern, hard edges, text-like
// strokes and mild noise), sampled for one field of a frame: parity 0 takes
// the frame's even lines, 1 the odd lines; a one-picture source uses
// fieldStep 1. shiftX moves the whole scene right by whole pixels; seed varies
// the noise and the strokes.
CPlanarPicture MakeScene(int width, int height, int parity, int fieldStep, int shiftX, unsigned seed);

// The scene with some 16x16 areas replaced by other content: a copy of
// `base` where each macroblock whose flag is set is redrawn.
CPlanarPicture ChangeMacroblocks(const CPlanarPicture& base, const std::vector<bool>& changed, unsigned seed);

// Peak signal-to-noise ratio of one plane (0 Y, 1 Cb, 2 Cr) in dB; infinity
// when the planes are equal. Only the first `columns` luminance columns (and
// half as many chrominance columns) count, -1 meaning all.
double Psnr(const CPlanarPicture& a, const CPlanarPicture& b, int plane, int columns = -1);

} // namespace umbrekenc
