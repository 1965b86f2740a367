#pragma once

// The fixed tables of the field format. Intra fields are baseline JPEG with
// the example tables of ITU-T T.81 Annex K built in (they are never sent);
// quantiser defaults come from T.81 K.2 and ISO/IEC 14496-2; motion vector
// differences use the VLC of 14496-2 Table B-12.

#include <array>
#include <cstdint>

namespace umbrek {

// Zigzag scan position k -> natural (raster) index inside an 8x8 block.
extern const std::uint8_t kZigzag[64];

// Default quantiser tables, already in zigzag order.
extern const std::array<std::uint8_t, 64> kDefaultIntraLuma;  // T1: 14496-2 default intra matrix
extern const std::array<std::uint8_t, 64> kDefaultInterLuma;  // T2: 14496-2 default non-intra matrix, DC 8
extern const std::array<std::uint8_t, 64> kDefaultChroma;     // T3: T.81 Table K.2

// The T.81 Table K.1 luminance example table in zigzag order (encoders use it).
extern const std::array<std::uint8_t, 64> kExampleLuma;

// A Huffman table as T.81 lists it: number of codes of each length 1..16,
// then the symbols in code order.
struct tagHUFFMAN_TABLE {
    std::uint8_t abyBits[16];
    std::uint8_t abyValues[162];
};

extern const tagHUFFMAN_TABLE kLumaDcSpec;    // K.3
extern const tagHUFFMAN_TABLE kChromaDcSpec;  // K.4
extern const tagHUFFMAN_TABLE kLumaAcSpec;    // K.5
extern const tagHUFFMAN_TABLE kChromaAcSpec;  // K.6

// One motion vector difference code of Table B-12 (magnitude 0..32),
// without its sign bit.
struct tagMVD_CODE {
    std::uint16_t wCode;
    std::uint8_t byLength;
};
extern const tagMVD_CODE kMvdCodes[33];

// Canonical code words of a table, indexed by symbol: code and length
// (length 0 = the symbol is not in the table).
struct tagHUFFMAN_CODES {
    std::uint16_t awCode[256];
    std::uint8_t abyLength[256];
};
void BuildHuffmanCodes(const tagHUFFMAN_TABLE& huffman, tagHUFFMAN_CODES& codes);

// Decoding tables for the AC tables. A 16-bit window is resolved by a
// first look at its leading bits and, for the rare long codes, a canonical
// search. The window of sixteen 1 bits has no code: length 0, symbol 0.
class CAcDecodeTable {
public:
    constexpr explicit CAcDecodeTable(const tagHUFFMAN_TABLE& huffman);

    // Length (bits 15..8, 0 = no code) and run/size symbol (bits 7..0).
    std::uint16_t Lookup(std::uint32_t window16) const
    {
        std::uint16_t entry = m_awFast[window16 >> (16 - kFastBits)];
        return entry ? entry : LookupLong(window16);
    }

    static constexpr int kFastBits = 12;

    // The whole coefficient from the first kFastBits bits when code and value
    // bits fit in them: bits used (7..0, lowest so that a shift by the entry
    // needs no extraction), run (11..8), what it is (15..12: one bit of the
    // kinds below, none for the slow path, so that each is a single test)
    // and the value (31..16, signed).
    enum CoefficientKind : std::uint32_t { kSlow = 0, kCoefficient = 1, kEndOfBlock = 2, kZeroRun = 4 };
    std::uint32_t FastCoefficient(std::uint32_t top) const { return m_anCoefficient[top]; }

private:
    std::uint16_t LookupLong(std::uint32_t window16) const;

    std::uint16_t m_awFast[1 << kFastBits] {};
    std::uint32_t m_anCoefficient[1 << kFastBits] {};
    std::int32_t m_anMaxCode[17] {};   // largest code of each length, -1 when none
    std::int32_t m_anValueBase[17] {}; // symbol index minus first code of each length
    std::uint8_t m_abyValues[162] {};
};

extern const CAcDecodeTable kLumaAcTable;
extern const CAcDecodeTable kChromaAcTable;

// DC category decoding by leading bits: entry = length << 8 | category,
// 0 when the window holds no code (the all-ones prefix).
extern const std::array<std::uint16_t, 1 << 9> kLumaDcLookup;
extern const std::array<std::uint16_t, 1 << 11> kChromaDcLookup;

// Motion vector difference by its first 12 bits: entry = length << 8 | magnitude,
// 0 when no code starts the window (eleven or more 0 bits).
extern const std::array<std::uint16_t, 1 << 12> kMvdLookup;

} // namespace umbrek
