#pragma once

// Two hexadecimal digits per byte, high nibble first, no separators.

#include "Coder.h"

class HexEncoder : public Coder {
public:
    explicit HexEncoder(bool bUpperCase = true, std::unique_ptr<ByteQueue> pQueue = nullptr);

    using Coder::Put;
    void Put(const unsigned char* pData, int nLength) override;

private:
    const char* m_pszDigits;
};
