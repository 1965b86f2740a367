#pragma once

// Smooths the 8x8 block edges of a picture copy (the deblocking filter of
// ISO/IEC 14496-2 Annex F with a fixed quantiser and a narrower flatness
// test). Every decoder object holds its own tables.

#include <cstdint>

namespace umbrek {

class CDeblockFilter {
public:
    static constexpr int kQuantiser = 16;

    // Fills the absolute-difference and flatness tables.
    void InitTables();

    // Filters one planar 4:2:0 picture of w x h (planes as the field decoder
    // lays them out) in place: horizontal luminance edges, horizontal
    // chrominance edges (Cb then Cr), vertical luminance, vertical chrominance.
    // Eight lines of an edge at a time with SSE2 on x86-64, else line by line;
    // both give the same bytes.
    void FilterPicture(std::uint8_t* picture, int w, int h) const;
    void FilterPicturePortable(std::uint8_t* picture, int w, int h) const;

    // The filter across one edge for the ten samples p[0], p[step], ...,
    // p[9 * step]; the edge lies between the fifth and the sixth.
    void FilterLine(std::uint8_t* p, int step) const;

    // Every 8-sample segment of a horizontal edge (the edge above line
    // `line`) or of a vertical edge (left of column `column`).
    void DeblockHorizontalEdge(std::uint8_t* plane, int stride, int width, int line) const;
    void DeblockVerticalEdge(std::uint8_t* plane, int stride, int height, int column) const;

private:
    int Abs(int difference) const { return m_abyAbs[difference + 255]; }

    std::uint8_t m_abyAbs[511] = {};
    std::uint8_t m_abyFlat[511] = {};
};

} // namespace umbrek
