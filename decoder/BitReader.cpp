#include "BitReader.h"

#include <cstring>

namespace umbrek {

void CBitReader::Refill()
{
    // Fast path: eight plain bytes ahead, none of them 0xFF.
    if (m_nPos + 8 <= m_nSize) {
        std::uint64_t word;
        std::memcpy(&word, m_pData + m_nPos, 8);
        word = __builtin_bswap64(word);
        if (!HasFF(word)) {
            const int bytes = (64 - m_nBits) / 8;
            m_nBuffer |= (word >> (64 - 8 * bytes)) << (64 - m_nBits - 8 * bytes);
            m_nBits += 8 * bytes;
            m_nPos += bytes;
            return;
        }
    }
    while (m_nBits <= 56) {
        std::uint64_t byte;
        if (m_nPos < m_nSize) {
            byte = m_pData[m_nPos++];
            if (byte == 0xFF)
                ++m_nPos;  // stuffed byte, skipped unexamined
        } else {
            byte = 0xFF;
            m_nPadBits += 8;
        }
        m_nBuffer |= byte << (56 - m_nBits);
        m_nBits += 8;
    }
}

} // namespace umbrek
