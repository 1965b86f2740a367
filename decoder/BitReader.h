#pragma once

// The bit reader of the field format: most significant bit first; whenever a
// 0xFF byte is loaded the byte after it is skipped unexamined (JPEG byte
// stuffing, with no markers and no restarts). It never reads outside its
// field: past the end it supplies 1 bits and notes the overrun, which fails
// the block being decoded.

#include <cstdint>
#include <cstring>

namespace umbrek {

class CBitReader {
public:
    void Start(const std::uint8_t* data, const std::uint8_t* end)
    {
        m_pData = data;
        m_nSize = end > data ? static_cast<std::int64_t>(end - data) : 0;
        m_nPos = 0;
        m_nBuffer = 0;
        m_nBits = 0;
        m_nPadBits = 0;
    }

    // The next 16 bits without consuming them.
    std::uint32_t Peek16()
    {
        if (m_nBits < 16)
            Refill();
        return static_cast<std::uint32_t>(m_nBuffer >> 48);
    }

    // Ensures at least 32 bits are buffered; Peek32/Skip then need no refill.
    void Fill32()
    {
        if (m_nBits < 32)
            Refill();
    }
    std::uint32_t Peek32Buffered() const { return static_cast<std::uint32_t>(m_nBuffer >> 32); }

    void Skip(int count)
    {
        m_nBuffer <<= count;
        m_nBits -= count;
    }

    std::uint32_t ReadBits(int count)  // 0..16
    {
        if (count == 0)
            return 0;
        if (m_nBits < count)
            Refill();
        std::uint32_t value = static_cast<std::uint32_t>(m_nBuffer >> (64 - count));
        Skip(count);
        return value;
    }

    int ReadBit() { return static_cast<int>(ReadBits(1)); }

    // Tight loops keep the buffer in locals: Take before, Give back after,
    // and Refill through RefillLocal.
    void Take(std::uint64_t& buffer, int& bits) const
    {
        buffer = m_nBuffer;
        bits = m_nBits;
    }
    void Give(std::uint64_t buffer, int bits)
    {
        m_nBuffer = buffer;
        m_nBits = bits;
    }
    void RefillLocal(std::uint64_t& buffer, int& bits)
    {
        if (RefillFast(buffer, bits))
            return;
        Give(buffer, bits);
        RefillBytes();
        Take(buffer, bits);
    }

    // The common refill, inline: with eight bytes ahead, the whole bytes that
    // fit go in at once; a 0xFF among them goes in with the bytes before it
    // and the byte after it is skipped, then the rest follow the same way.
    // False when the end is near (then they go byte by byte from where this
    // stopped). Needs fewer than 57 bits held.
    bool RefillFast(std::uint64_t& buffer, int& bits)
    {
        for (;;) {
            if (m_nPos + 8 > m_nSize)
                return false;
            const int bytes = (64 - bits) / 8;
            if (bytes == 0)
                return true;
            std::uint64_t word;
            std::memcpy(&word, m_pData + m_nPos, 8);
            int take = bytes;
            int skip = 0;
            if (const std::uint64_t marks = FFMarks(word)) {
                // The lowest mark is exact: bytes before the first 0xFF are plain.
                const int first = __builtin_ctzll(marks) / 8;
                if (first < bytes) {
                    take = first + 1;
                    skip = 1;
                }
            }
            word = __builtin_bswap64(word);
            buffer |= (word >> (64 - 8 * take)) << (64 - bits - 8 * take);
            bits += 8 * take;
            m_nPos += take + skip;
            if (!skip)
                return true;
        }
    }

    // True once a bit past the end of the field has been consumed.
    bool Overrun() const { return m_nBits < m_nPadBits; }

    // Bytes advanced from the start: up to and including the last byte that
    // supplied a consumed bit, and the byte skipped after it when it was 0xFF.
    int Consumed() const
    {
        int unconsumedBytes = m_nBits / 8;
        int padBytes = m_nPadBits / 8;
        int realUnconsumed = unconsumedBytes - padBytes;
        std::int64_t pos = m_nPos;
        // The real bytes not yet touched sit just above the padding.
        for (int i = 0; i < realUnconsumed; ++i) {
            int bitFromTop = m_nBits - m_nPadBits - 8 * (i + 1);
            std::uint8_t value = static_cast<std::uint8_t>(m_nBuffer >> (56 - bitFromTop));
            pos -= value == 0xFF ? 2 : 1;
        }
        return static_cast<int>(pos);
    }

private:
    // Loads bytes until at least 57 bits are buffered.
    void Refill()
    {
        if (!RefillFast(m_nBuffer, m_nBits))
            RefillBytes();
    }
    void RefillBytes();

    // Bytes of word (in memory order, little-endian) that are 0xFF have their
    // top bit set; above the first 0xFF a byte may be marked wrongly, never
    // below it.
    static std::uint64_t FFMarks(std::uint64_t word)
    {
        std::uint64_t inverted = ~word;
        return (inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull;
    }

    const std::uint8_t* m_pData = nullptr;
    std::int64_t m_nSize = 0;
    std::int64_t m_nPos = 0;     // next source byte to load
    std::uint64_t m_nBuffer = 0; // unconsumed bits, left-aligned
    int m_nBits = 0;             // bits in the buffer, padding included
    int m_nPadBits = 0;          // 1 bits supplied past the end (at the buffer's tail)
};

} // namespace umbrek
