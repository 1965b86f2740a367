/*
 * Refills the bit buffer one byte at a time where RefillFast stops near the field's end, then pads
 * with 1 bits.
 */
#include "BitReader.h"

namespace umbrek {

void CBitReader::RefillBytes()
{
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
