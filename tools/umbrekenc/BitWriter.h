#pragma once

// Writes bits most significant first, stuffing a 0x00 after every 0xFF byte
// (the decoder skips the byte after each 0xFF).

#include <cstdint>
#include <vector>

namespace umbrekenc {

class CBitWriter {
public:
    explicit CBitWriter(std::vector<std::uint8_t>& out) : m_vecOut(out) {}

    void Put(std::uint32_t bits, int count);

    // Pads the last byte with 1 bits.
    void Flush();

private:
    void Emit(std::uint8_t byte);

    std::vector<std::uint8_t>& m_vecOut;
    std::uint32_t m_nAccumulator = 0;
    int m_nCount = 0;
};

} // namespace umbrekenc
