#pragma once

// Deciphers with a key derived from a password, as CryptEncoder enciphers.

#include "DefaultCrypto.h"

class CryptDecoder : public DefaultCrypto {
public:
    CryptDecoder() = default;
    explicit CryptDecoder(const Params& params);

    // Throws CryptoException naming the failing call.
    void SetPassword(const char* pszPassword);
    // CryptDecrypt per chunk, the last call final (it checks and strips the
    // padding). Cipher text that does not decipher throws for "CryptDecrypt".
    void processBlock(const unsigned char* pData, int nLength) override;
};
