/*
 * Decodes Base64 text arriving in pieces of any size and puts the bytes into the queue. Put looks
 * each character up in a table built at compile time and gathers sextets in a member buffer, so a
 * group may span several calls. Flush must follow the last Put, or an incomplete final group is
 * never delivered. Buffers that held decoded data are wiped after use.
 */
#include "Base64Decoder.h"

#include <array>
#include <cstring>
#include <string>

namespace {

// Sextet value of each character, -1 outside the alphabet.
constexpr std::array<signed char, 256> MakeTable()
{
    std::array<signed char, 256> table {};
    for (auto& v : table)
        v = -1;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Stops at 64, leaving out the literal's terminator, so a zero byte in the input is skipped
    // like other foreign characters.
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return table;
}

constexpr std::array<signed char, 256> kValues = MakeTable();

} // namespace

Base64Decoder::Base64Decoder(std::unique_ptr<ByteQueue> pQueue)
    : Coder(std::move(pQueue))
{
}

Base64Decoder::~Base64Decoder()
{
    explicit_bzero(m_abSextets, sizeof(m_abSextets));
}

void Base64Decoder::Put(const unsigned char* pData, int nLength)
{
    CheckPut("Base64Decoder", pData, nLength);
    std::string out;
    // Enough even when three sextets were already pending, so the string never reallocates and the
    // wipe below covers its only buffer.
    out.reserve(static_cast<size_t>(nLength) / 4 * 3 + 3);
    for (int i = 0; i < nLength; ++i) {
        const signed char v = kValues[pData[i]];
        if (v < 0)
            continue;
        m_abSextets[m_nSextets++] = static_cast<unsigned char>(v);
        if (m_nSextets < 4)
            continue;
        // "TWFu" has the sextets 19, 22, 5, 46 and yields the bytes 77, 97, 110, "Man".
        const unsigned char* s = m_abSextets;
        out += static_cast<char>((s[0] << 2) | (s[1] >> 4));
        out += static_cast<char>(((s[1] & 0x0F) << 4) | (s[2] >> 2));
        out += static_cast<char>(((s[2] & 0x03) << 6) | s[3]);
        m_nSextets = 0;
    }
    m_pQueue->Put(reinterpret_cast<const unsigned char*>(out.data()), out.size());
    explicit_bzero(out.data(), out.size());
}

void Base64Decoder::Flush()
{
    // Since "=" is skipped and does not end a group, separately padded texts need a Flush between
    // them.
    if (m_nSextets == 0)
        return;
    for (int i = m_nSextets; i < 4; ++i)
        m_abSextets[i] = 0;
    const unsigned char* s = m_abSextets;
    unsigned char out[2] = {static_cast<unsigned char>((s[0] << 2) | (s[1] >> 4)),
                            static_cast<unsigned char>(((s[1] & 0x0F) << 4) | (s[2] >> 2))};
    // One pending sextet cannot make a whole byte; it still yields one, as the
    // backup files written with this coder expect.
    m_pQueue->Put(out, m_nSextets == 3 ? 2 : 1);
    m_nSextets = 0;
    explicit_bzero(m_abSextets, sizeof(m_abSextets));
    explicit_bzero(out, sizeof(out));
}
