#pragma once

// Enciphers with a key derived from a password (SHA-1, then CryptDeriveKey).

#include "DefaultCrypto.h"

class CryptEncoder : public DefaultCrypto {
public:
    CryptEncoder() = default;
    explicit CryptEncoder(const Params& params);

    // Throws CryptoException naming the failing call.
    void SetPassword(const char* pszPassword);
    // CryptEncrypt per chunk, the last call final (it adds the padding).
    void processBlock(const unsigned char* pData, int nLength) override;
};
