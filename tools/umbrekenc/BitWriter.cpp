/*
 * Gathers bits in an accumulator until eight are there, then appends the byte to the caller's
 * vector; Flush has to end a stream, or up to seven bits stay unwritten.
 */
#include "BitWriter.h"

namespace umbrekenc {

void CBitWriter::Emit(std::uint8_t byte)
{
    m_vecOut.push_back(byte);
    if (byte == 0xFF)
        m_vecOut.push_back(0x00);
}

void CBitWriter::Put(std::uint32_t bits, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        m_nAccumulator = (m_nAccumulator << 1) | ((bits >> i) & 1);
        if (++m_nCount == 8) {
            Emit(static_cast<std::uint8_t>(m_nAccumulator));
            m_nAccumulator = 0;
            m_nCount = 0;
        }
    }
}

void CBitWriter::Flush()
{
    while (m_nCount != 0)
        Put(1, 1);
}

} // namespace umbrekenc
