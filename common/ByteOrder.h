#pragma once

// Little-endian field access for the suite's file and wire images. Records are
// always written and read field by field through these, never by copying a
// struct, so the layout does not depend on the compiler's padding or on the
// width of `long`.

#include <cstddef>
#include <cstdint>

namespace byteorder {

inline std::uint16_t GetU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t GetU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::int32_t GetI32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(GetU32(p));
}

inline std::int16_t GetI16(const std::uint8_t* p)
{
    return static_cast<std::int16_t>(GetU16(p));
}

inline void PutU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutU32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline void PutI32(std::uint8_t* p, std::int32_t v)
{
    PutU32(p, static_cast<std::uint32_t>(v));
}

inline void PutI16(std::uint8_t* p, std::int16_t v)
{
    PutU16(p, static_cast<std::uint16_t>(v));
}

} // namespace byteorder
