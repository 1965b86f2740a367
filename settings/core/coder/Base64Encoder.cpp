/*
 * Encodes bytes arriving in pieces of any size as Base64 and puts the text into the queue. Put
 * carries up to two leftover bytes to the next call, and the line position carries over as well,
 * so the output does not depend on how the input was split. Flush pads the leftovers and must come
 * last.
 */
#include "Base64Encoder.h"

#include <cstring>
#include <string>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

Base64Encoder::Base64Encoder(bool bLineBreaks, std::unique_ptr<ByteQueue> pQueue)
    : Coder(std::move(pQueue))
    , m_bLineBreaks(bLineBreaks)
{
}

Base64Encoder::~Base64Encoder()
{
    explicit_bzero(m_abPending, sizeof(m_abPending));
}

void Base64Encoder::EmitGroup(const char* pszChars, std::string& out)
{
    out.append(pszChars, 4);
    m_nLineChars += 4;
    // Groups have four characters and 72 is a multiple of four, so a break never splits a group.
    if (m_nLineChars >= kLineLength) {
        if (m_bLineBreaks)
            out += '\n';
        m_nLineChars = 0;
    }
}

void Base64Encoder::Put(const unsigned char* pData, int nLength)
{
    CheckPut("Base64Encoder", pData, nLength);
    std::string out;
    // 54 input bytes fill one line of 72 characters, hence one break for each 54.
    out.reserve(static_cast<size_t>(nLength) / 3 * 4 + static_cast<size_t>(nLength) / 54 + 8);
    for (int i = 0; i < nLength; ++i) {
        m_abPending[m_nPending++] = pData[i];
        if (m_nPending < 3)
            continue;
        // The bytes 67, 97, 116 ("Cat") give the indices 16, 54, 5, 52, "Q2F0".
        const unsigned char* b = m_abPending;
        const char chars[4] = {kAlphabet[b[0] >> 2], kAlphabet[((b[0] & 0x03) << 4) | (b[1] >> 4)],
                               kAlphabet[((b[1] & 0x0F) << 2) | (b[2] >> 6)], kAlphabet[b[2] & 0x3F]};
        EmitGroup(chars, out);
        m_nPending = 0;
    }
    m_pQueue->Put(reinterpret_cast<const unsigned char*>(out.data()), out.size());
}

void Base64Encoder::Flush()
{
    std::string out;
    if (m_nPending > 0) {
        const unsigned char b0 = m_abPending[0];
        const unsigned char b1 = m_nPending > 1 ? m_abPending[1] : 0;
        // One byte "M" becomes "TQ==", two bytes "Ma" become "TWE=".
        const char chars[4] = {kAlphabet[b0 >> 2], kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)],
                               m_nPending > 1 ? kAlphabet[(b1 & 0x0F) << 2] : '=', '='};
        EmitGroup(chars, out);
        m_nPending = 0;
        explicit_bzero(m_abPending, sizeof(m_abPending));
    }
    // A line that just reached 72 characters already has its break and a count of zero, so it gets
    // no second one.
    if (m_bLineBreaks && m_nLineChars > 0) {
        out += '\n';
        m_nLineChars = 0;
    }
    m_pQueue->Put(reinterpret_cast<const unsigned char*>(out.data()), out.size());
}
