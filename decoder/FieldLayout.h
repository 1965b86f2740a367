#pragma once

// Sizes and header layout of the field format.

#include <cstdint>

namespace umbrek {

constexpr int kMaxWidth = 720;
constexpr int kMaxFieldHeight = 288;
constexpr int kMaxHeight = 2 * kMaxFieldHeight;
// One planar 4:2:0 picture of the largest field.
constexpr int kPictureStoreSize = kMaxWidth * kMaxFieldHeight * 3 / 2;  // 311,040

constexpr int kFieldHeaderSize = 24;
constexpr int kIntraHeaderSize = 732;
constexpr int kIntraLumaTableOffset = 61;    // T1
constexpr int kChromaTableOffset = 130;      // T3
constexpr int kInterLumaTableOffset = 199;   // T2

// The two fields of a frame are 255-byte aligned (not 256).
constexpr int kFieldAlignment = 255;

enum FieldKind { kKindIntra = 0, kKindReplenish = 1, kKindMotion = 2, kKindNone = 3 };

// The 24-byte field header, little-endian; unnamed bytes are not interpreted.
struct tagFIELD_HEADER {
    int nKind;        // byte 7, bits 7-6
    int nFieldBit;    // byte 8, bit 7 (0: channel 1, the even output lines)
    int nStructure;   // byte 9, bits 3-0 (1 two fields; 3 or 4 one picture)
    std::uint32_t dwSize;  // bytes 20-23, header included
};

inline tagFIELD_HEADER ReadFieldHeader(const std::uint8_t* p)
{
    tagFIELD_HEADER header;
    header.nKind = p[7] >> 6;
    header.nFieldBit = p[8] >> 7;
    header.nStructure = p[9] & 0x0F;
    header.dwSize = static_cast<std::uint32_t>(p[20]) | static_cast<std::uint32_t>(p[21]) << 8 |
                    static_cast<std::uint32_t>(p[22]) << 16 | static_cast<std::uint32_t>(p[23]) << 24;
    return header;
}

inline std::uint64_t RoundUpToFieldAlignment(std::uint64_t size)
{
    return (size + kFieldAlignment - 1) / kFieldAlignment * kFieldAlignment;
}

inline bool IsOnePicture(int structure) { return structure == 3 || structure == 4; }

} // namespace umbrek
