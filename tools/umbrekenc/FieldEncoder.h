#pragma once

// An encoder for the recorders' field format, for fixtures, benchmarks and
// synthetic clips. It writes intra, conditional-replenishment and
// motion-compensated fields and keeps the same pictures the decoder keeps
// (reconstructed with the decoder's own inverse DCT), so inter fields predict
// from exactly what the decoder will hold.

#include "PlanarPicture.h"

#include <cstdint>
#include <vector>

namespace umbrekenc {

// Quantiser tables in zigzag order, as an intra field's header carries them.
struct tagQUANT_TABLES {
    std::uint8_t abyIntraLuma[64];  // T1
    std::uint8_t abyInterLuma[64];  // T2
    std::uint8_t abyChroma[64];     // T3
};

// All ones: near-lossless fixtures.
tagQUANT_TABLES FlatTables();
// JPEG-style scaling (quality 1..100) of the T.81 K.1 / K.2 example tables
// for T1 / T3 and of the decoder's default T2.
tagQUANT_TABLES ScaledTables(int quality);

class CFieldEncoder {
public:
    CFieldEncoder(int width, int fieldHeight, const tagQUANT_TABLES& tables);

    // Each returns a complete field (header included) with the header's
    // kind and size filled; the caller sets the field bit and structure.
    std::vector<std::uint8_t> EncodeIntra(const CPlanarPicture& source);

    // Macroblocks flagged in `coded` (raster order) are re-coded; without a
    // mask a macroblock is coded where it differs from the key picture.
    std::vector<std::uint8_t> EncodeReplenish(const CPlanarPicture& source, const std::vector<bool>* coded = nullptr);

    // Each 8x8 block picks an offset among its prediction, 0 and the
    // horizontal shift given (the scene moved right by shiftX pixels), then
    // codes its residual. With forceCoded every macroblock is sent coded.
    std::vector<std::uint8_t> EncodeMotion(const CPlanarPicture& source, int shiftX, bool forceCoded = false);

    // The pictures the decoder's channel holds afterwards.
    const CPlanarPicture& Key() const { return m_key; }
    const CPlanarPicture& Reference() const { return m_reference; }
    const CPlanarPicture& Current() const { return m_current; }

    void SetTables(const tagQUANT_TABLES& tables) { m_tables = tables; }

private:
    int m_nWidth;
    int m_nFieldHeight;
    tagQUANT_TABLES m_tables;
    // The tables the decoder uses for inter fields: those of the last intra field.
    tagQUANT_TABLES m_sentTables;
    CPlanarPicture m_key;
    CPlanarPicture m_reference;
    CPlanarPicture m_current;
};

// Writes the 24-byte field header fields into a field.
void SetFieldHeader(std::vector<std::uint8_t>& field, int kind, int fieldBit, int structure);

} // namespace umbrekenc
