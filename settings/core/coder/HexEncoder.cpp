/*
 * Writes each byte as two digits from a table chosen at construction and queues the text in one
 * piece.
 */
#include "HexEncoder.h"

#include <string>

HexEncoder::HexEncoder(bool bUpperCase, std::unique_ptr<ByteQueue> pQueue)
    : Coder(std::move(pQueue))
    , m_pszDigits(bUpperCase ? "0123456789ABCDEF" : "0123456789abcdef")
{
}

void HexEncoder::Put(const unsigned char* pData, int nLength)
{
    // Must precede the reserve, where a negative length would turn into a huge size.
    CheckPut("HexEncoder", pData, nLength);
    std::string out;
    out.reserve(static_cast<size_t>(nLength) * 2);
    for (int i = 0; i < nLength; ++i) {
        // 0xAF gives 10, then 15: "AF" in upper case.
        out += m_pszDigits[pData[i] >> 4];
        out += m_pszDigits[pData[i] & 15];
    }
    m_pQueue->Put(reinterpret_cast<const unsigned char*>(out.data()), out.size());
}
