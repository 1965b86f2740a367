#pragma once

// Base64 (the standard alphabet, "=" padding). With line breaks on, a "\n"
// follows every 72 output characters, and Flush ends a last line that is not
// empty with one more "\n".

#include "Coder.h"

#include <string>

class Base64Encoder : public Coder {
public:
    explicit Base64Encoder(bool bLineBreaks = true, std::unique_ptr<ByteQueue> pQueue = nullptr);
    ~Base64Encoder() override;

    using Coder::Put;
    void Put(const unsigned char* pData, int nLength) override;
    // Encodes a pending group of one or two bytes with "=" padding, then ends the line.
    void Flush() override;

private:
    static constexpr int kLineLength = 72;

    void EmitGroup(const char* pszChars, std::string& out);

    bool m_bLineBreaks;
    unsigned char m_abPending[3] = {};
    int m_nPending = 0;
    int m_nLineChars = 0;
};
