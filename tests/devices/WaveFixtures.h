#pragma once

// RIFF WAVE files built byte by byte for the loader's edge cases.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace wavefixture {

using Bytes = std::vector<std::uint8_t>;

inline void Put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void Put16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutId(Bytes& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(id[i]));
}

// A chunk with its stated size (which may lie) and its payload, padded to
// an even length unless told not to.
inline Bytes Chunk(const char* id, const Bytes& payload, std::uint32_t statedSize, bool pad = true)
{
    Bytes b;
    PutId(b, id);
    Put32(b, statedSize);
    b.insert(b.end(), payload.begin(), payload.end());
    if (pad && (payload.size() & 1))
        b.push_back(0);
    return b;
}
inline Bytes Chunk(const char* id, const Bytes& payload)
{
    return Chunk(id, payload, static_cast<std::uint32_t>(payload.size()));
}

// A PCM format of `length` bytes: 16, 18 (cbSize) or 40 (extensible).
inline Bytes Format(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                    int length = 16, std::uint16_t cbSize = 0)
{
    Bytes f;
    const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * align);
    Put16(f, align);
    Put16(f, bits);
    if (length >= 18)
        Put16(f, cbSize);
    while (static_cast<int>(f.size()) < length)
        f.push_back(static_cast<std::uint8_t>(0xA0 + f.size()));
    return f;
}

inline Bytes Riff(const std::vector<Bytes>& chunks)
{
    Bytes body;
    PutId(body, "WAVE");
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    PutId(b, "RIFF");
    Put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline Bytes Samples(std::size_t n, std::uint8_t first = 0x10)
{
    Bytes s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<std::uint8_t>(first + i);
    return s;
}

// An 8-bit mono 8000 Hz file of n samples.
inline Bytes Simple(std::size_t n)
{
    return Riff({Chunk("fmt ", Format(1, 1, 8000, 8)), Chunk("data", Samples(n))});
}

inline void Write(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace wavefixture
