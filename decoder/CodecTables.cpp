/*
 * Turns the printed quantiser matrices, Huffman specifications and motion vector codes into the
 * forms that coding needs. ToZigzag reorders the matrices, BuildDcLookup and BuildMvdLookup spread
 * codes over directly indexed windows, and CAcDecodeTable adds ready-made coefficients and a
 * search for long codes. The derived tables are computed at compile time, so a source table must
 * stand above what is built from it. Lookup entries pack the code length above the symbol, which
 * leaves 0 free to mean that no code was found. BuildHuffmanCodes goes the opposite way, from
 * symbol to code.
 */
#include "CodecTables.h"

namespace umbrek {

// T.81 Figure A.6.
constexpr std::uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

namespace {


// The matrices as the standards print them, row by row.
constexpr std::uint8_t kIntraMatrix[64] = {  // 14496-2 default intra
    8,  17, 18, 19, 21, 23, 25, 27,
    17, 18, 19, 21, 23, 25, 27, 28,
    20, 21, 22, 23, 24, 26, 28, 30,
    21, 22, 23, 24, 26, 28, 30, 32,
    22, 23, 24, 26, 28, 30, 32, 35,
    23, 24, 26, 28, 30, 32, 35, 38,
    25, 26, 28, 30, 32, 35, 38, 41,
    27, 28, 30, 32, 35, 38, 41, 45,
};

constexpr std::uint8_t kNonIntraMatrix[64] = {  // 14496-2 default non-intra, DC 16
    16, 17, 18, 19, 20, 21, 22, 23,
    17, 18, 19, 20, 21, 22, 23, 24,
    18, 19, 20, 21, 22, 23, 24, 26,
    19, 20, 21, 22, 23, 24, 26, 27,
    20, 21, 22, 23, 25, 26, 27, 28,
    21, 22, 23, 24, 26, 27, 28, 30,
    22, 23, 24, 26, 27, 28, 30, 31,
    23, 24, 25, 27, 28, 30, 31, 33,
};

constexpr std::uint8_t kChromaMatrix[64] = {  // T.81 K.2
    17, 18, 24, 47, 99, 99, 99, 99,
    18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99,
    47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
};

constexpr std::uint8_t kLumaMatrix[64] = {  // T.81 K.1
    16, 11, 10, 16, 24,  40,  51,  61,
    12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,
    14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,
    24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101,
    72, 92, 95, 98, 112, 100, 103, 99,
};

} // namespace



namespace {

// The standards print the matrices row by row; the field format keeps them in
// zigzag order, with the DC entry of its own.
constexpr std::array<std::uint8_t, 64> ToZigzag(const std::uint8_t (&raster)[64], std::uint8_t dc)
{
    // With kLumaMatrix, k = 1 reads raster[1] = 11 and k = 2 reads raster[8] = 12, the start of
    // the second row.
    std::array<std::uint8_t, 64> table {};
    for (int k = 0; k < 64; ++k)
        table[k] = raster[kZigzag[k]];
    // Position 0 is the DC entry in both orders. Only the non-intra matrix is changed by this,
    // from 16 to 8; the other three pass the value they already hold.
    table[0] = dc;
    return table;
}

} // namespace

// A constexpr table alone would have internal linkage; the extern declarations in the included
// header make it visible to other units.
constexpr std::array<std::uint8_t, 64> kDefaultIntraLuma = ToZigzag(kIntraMatrix, 8);
constexpr std::array<std::uint8_t, 64> kDefaultInterLuma = ToZigzag(kNonIntraMatrix, 8);
constexpr std::array<std::uint8_t, 64> kDefaultChroma = ToZigzag(kChromaMatrix, 17);
constexpr std::array<std::uint8_t, 64> kExampleLuma = ToZigzag(kLumaMatrix, 16);

constexpr tagHUFFMAN_TABLE kLumaDcSpec = {
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
};

constexpr tagHUFFMAN_TABLE kChromaDcSpec = {
    {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
};

constexpr tagHUFFMAN_TABLE kLumaAcSpec = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {
        0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51,
        0x61, 0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1,
        0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18,
        0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,
        0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57,
        0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75,
        0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92,
        0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
        0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
        0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8,
        0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2,
        0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
    },
};

constexpr tagHUFFMAN_TABLE kChromaAcSpec = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {
        0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07,
        0x61, 0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09,
        0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25,
        0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38,
        0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56,
        0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74,
        0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
        0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5,
        0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
        0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6,
        0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2,
        0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
    },
};

// 14496-2 Table B-12, magnitudes 0..32; every code but the first is followed
// by a sign bit.
constexpr tagMVD_CODE kMvdCodes[33] = {
    {1, 1},  {1, 2},  {1, 3},  {1, 4},  {3, 6},  {5, 7},  {4, 7},  {3, 7},  {11, 9},
    {10, 9}, {9, 9},  {17, 10}, {16, 10}, {15, 10}, {14, 10}, {13, 10}, {12, 10}, {11, 10},
    {10, 10}, {9, 10}, {8, 10}, {7, 10}, {6, 10}, {5, 10}, {4, 10}, {7, 11}, {6, 11},
    {5, 11}, {4, 11}, {3, 11}, {2, 11}, {3, 12}, {2, 12},
};

namespace {

// N must be 1 << windowBits. A code of length L owns every window that starts with it, so it fills
// 2^(windowBits - L) neighbouring entries. In the 9-bit luma table, category 0 has code 00 and
// fills entries 0 to 127 with 0x200; category 1 has code 010 and fills 128 to 191 with 0x301.
template <std::size_t N>
constexpr std::array<std::uint16_t, N> BuildDcLookup(const tagHUFFMAN_TABLE& huffman, int windowBits)
{
    std::array<std::uint16_t, N> table {};
    int code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < huffman.abyBits[length - 1]; ++i, ++code, ++index) {
            // The loop header still advances code and index here, so skipping a long code does not
            // shift the ones after it.
            if (length > windowBits)
                continue;
            int shift = windowBits - length;
            for (int fill = 0; fill < (1 << shift); ++fill)
                table[(code << shift) | fill] =
                    static_cast<std::uint16_t>(length << 8 | huffman.abyValues[index]);
        }
        code <<= 1;
    }
    return table;
}

// These codes do not follow the canonical order, so they are placed from the list. Magnitude 1 is
// 01: shift 10, entries 1024 to 2047 hold 0x201. The length leaves out the sign bit, which the
// reader must take separately.
constexpr std::array<std::uint16_t, 1 << 12> BuildMvdLookup()
{
    std::array<std::uint16_t, 1 << 12> table {};
    for (int magnitude = 0; magnitude <= 32; ++magnitude) {
        int length = kMvdCodes[magnitude].byLength;
        int shift = 12 - length;
        for (int fill = 0; fill < (1 << shift); ++fill)
            table[(kMvdCodes[magnitude].wCode << shift) | fill] =
                static_cast<std::uint16_t>(length << 8 | magnitude);
    }
    return table;
}

} // namespace

// Clearing first gives absent symbols length 0. Test the length, not the code, for absence: 0 is
// also a real code word, that of the first symbol.
void BuildHuffmanCodes(const tagHUFFMAN_TABLE& huffman, tagHUFFMAN_CODES& codes)
{
    codes = {};
    int code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < huffman.abyBits[length - 1]; ++i, ++code, ++index) {
            codes.awCode[huffman.abyValues[index]] = static_cast<std::uint16_t>(code);
            codes.abyLength[huffman.abyValues[index]] = static_cast<std::uint8_t>(length);
        }
        code <<= 1;
    }
}

constexpr CAcDecodeTable::CAcDecodeTable(const tagHUFFMAN_TABLE& huffman)
{
    int code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        int count = huffman.abyBits[length - 1];
        // LookupLong compares non-negative codes with this, so -1 makes an unused length never
        // match.
        m_anMaxCode[length] = count ? code + count - 1 : -1;
        // Adding a code to this base gives its symbol index. For kLumaAcSpec the only 3-bit code
        // is 4 at index 2, so the base is -2; negative bases are normal.
        m_anValueBase[length] = index - code;
        for (int i = 0; i < count; ++i, ++code, ++index) {
            m_abyValues[index] = huffman.abyValues[index];
            if (length <= kFastBits) {
                int shift = kFastBits - length;
                for (int fill = 0; fill < (1 << shift); ++fill)
                    m_awFast[(code << shift) | fill] =
                        static_cast<std::uint16_t>(length << 8 | huffman.abyValues[index]);
            }
        }
        code <<= 1;
    }
    // The second pass needs m_awFast complete. Entries it skips stay 0, which is kSlow.
    for (std::uint32_t top = 0; top < (1u << kFastBits); ++top) {
        const std::uint16_t entry = m_awFast[top];
        const int length = entry >> 8;
        const int run = (entry >> 4) & 15;
        const int size = entry & 15;
        if (length == 0)
            continue;  // a longer code: the slow path
        if (size == 0) {
            const std::uint32_t kind = run == 15 ? kZeroRun : kEndOfBlock;
            m_anCoefficient[top] = kind << 12 | static_cast<std::uint32_t>(run) << 8 |
                                   static_cast<std::uint32_t>(length);
            continue;
        }
        // Some value bits lie beyond the window, so the slow path must read them.
        if (length + size > kFastBits)
            continue;
        // A leading 0 in the value bits means negative: for size 2, bits 00, 01, 10, 11 give -3,
        // -2, 2, 3.
        const int bits = static_cast<int>(top >> (kFastBits - length - size)) & ((1 << size) - 1);
        const int value = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
        // The shift leaves the value's low 16 bits on top without touching the other fields. Code
        // length 2, size 2, run 0 and value -2 give 0xFFFE1004.
        m_anCoefficient[top] = static_cast<std::uint32_t>(kCoefficient) << 12 | static_cast<std::uint32_t>(run) << 8 |
                               static_cast<std::uint32_t>(length + size) |
                               static_cast<std::uint32_t>(value) << 16;
    }
}

std::uint16_t CAcDecodeTable::LookupLong(std::uint32_t window16) const
{
    // Shorter codes were ruled out by the fast table, and canonical codes grow with length, so the
    // upper bound alone identifies a match. In the luma table window 0xFF80 matches at length 15
    // as 0x7FC0, index 36, and returns 0x0F82.
    for (int length = kFastBits + 1; length <= 16; ++length) {
        std::int32_t code = static_cast<std::int32_t>(window16 >> (16 - length));
        if (code <= m_anMaxCode[length])
            return static_cast<std::uint16_t>(length << 8 | m_abyValues[m_anValueBase[length] + code]);
    }
    return 0;  // sixteen 1 bits: no code, ends the block without consuming
}

// With constinit the build fails unless the table is a compile-time constant, so it is ready
// before any dynamic initialiser runs.
constinit const CAcDecodeTable kLumaAcTable(kLumaAcSpec);
constinit const CAcDecodeTable kChromaAcTable(kChromaAcSpec);

// The windows of 9 and 11 bits equal the longest code in each specification, so no DC code is
// dropped and just the all-ones entry stays 0.
constexpr std::array<std::uint16_t, 1 << 9> kLumaDcLookup = BuildDcLookup<1 << 9>(kLumaDcSpec, 9);
constexpr std::array<std::uint16_t, 1 << 11> kChromaDcLookup = BuildDcLookup<1 << 11>(kChromaDcSpec, 11);
constexpr std::array<std::uint16_t, 1 << 12> kMvdLookup = BuildMvdLookup();

} // namespace umbrek
