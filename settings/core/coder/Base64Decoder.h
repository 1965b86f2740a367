#pragma once

// Base64 decoding that skips every character outside the alphabet ("=",
// CR, LF, blanks and anything else). Flush turns a last group of one or two
// characters into one byte and of three characters into two.

#include "Coder.h"

class Base64Decoder : public Coder {
public:
    explicit Base64Decoder(std::unique_ptr<ByteQueue> pQueue = nullptr);
    ~Base64Decoder() override;

    using Coder::Put;
    void Put(const unsigned char* pData, int nLength) override;
    // Decodes the pending partial group, its missing sextets taken as zero.
    void Flush() override;

private:
    unsigned char m_abSextets[4] = {};
    int m_nSextets = 0;
};
