#pragma once

// The interlace filter softens combing in a woven frame: a sample of an odd
// line becomes the average of the lines above and below where the three lines
// zig-zag. Every decoder object holds its own settings.

#include <cstdint>

namespace umbrek {

class CInterlaceFilter {
public:
    enum Layout { kPlanarLuma = 1, kPackedYuyv = 2 };

    // layout 0 or 1: planar luminance bytes; 2: packed words of a luminance
    // byte (low) and a chrominance byte. Returns 0, or 1 when the layout is out
    // of range (nothing changes). Weight and threshold act as signed 16-bit values.
    int Init(int layout, int weight, int threshold);

    // Filters height / 2 line pairs of width samples; the last odd line stays.
    void Deinterlace(int width, int height, std::uint8_t* buffer) const;

    // The same without vector instructions (the results are identical).
    void DeinterlaceScalar(int width, int height, std::uint8_t* buffer) const;

    // Packed output that begins three bytes into the caller's buffer: the
    // filter's word grid begins at the byte before the buffer, so that the
    // low byte of every word is luminance, and each line's last pixel pair
    // is filtered with the line below it. The pair that grid puts after
    // line 0 would take its upper neighbour from before the picture: it stays
    // as it is, and nothing outside the picture is read. `picture` is the
    // first byte written (the buffer + 3).
    void DeinterlaceFromPreviousByte(int width, int height, std::uint8_t* picture) const;

    int GetLayout() const { return m_nLayout; }

    // The filter's decision for one sample triple of luminance bytes.
    bool Replaces(std::uint8_t above, std::uint8_t middle, std::uint8_t below) const;

private:
    // One packed word: luminance decides, and both bytes are replaced.
    void FilterWord(const std::uint8_t* above, std::uint8_t* middle, const std::uint8_t* below) const;

    int m_nLayout = kPlanarLuma;
    std::int16_t m_nWeight = 0;
    std::int16_t m_nThreshold = 0;
    bool m_bSse2 = false;
};

} // namespace umbrek
