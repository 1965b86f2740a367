#pragma once

// Makes sure the user's default key container of the base provider exists
// and holds a signature and an exchange key pair, as the ciphers' provider
// contexts need the container to be there. It enciphers nothing.

#include "DefaultCrypto.h"

class KeyGenerator : public DefaultCrypto {
public:
    // Throws CryptoException naming the step that failed.
    KeyGenerator();

    // Not a cipher: tells the user so in an information box and does nothing else.
    void processBlock(const unsigned char* pData, int nLength) override;

    // The container the generator opened.
    const std::string& GetContainerName() const { return m_strContainer; }

private:
    std::string m_strContainer;
};
