#pragma once

// Base of the CryptoAPI ciphers. A cipher works through a fixed buffer of one
// chunk (1000 bytes less 1000 mod the block length, plus one block), so input
// of any length is enciphered or deciphered chunk by chunk with the final
// flag on the last call; each call's output is queued as one block.

#include "Exception.h"
#include "WipedBuffer.h"

#include "Crypt.h"

#include <deque>
#include <optional>

class DefaultCrypto {
public:
    // Names the failing call, its error code and the system's text for it.
    class CryptoException : public Exception {
    public:
        CryptoException(const char* pszOperation, win::DWORD dwError);
        win::DWORD GetErrorCode() const { return m_dwError; }

    private:
        win::DWORD m_dwError;
    };

    struct Params {
        win::ALG_ID algId;
        int nBlockLength;
    };

    // RC4 with block length 1.
    DefaultCrypto();
    explicit DefaultCrypto(const Params& params);
    virtual ~DefaultCrypto();

    DefaultCrypto(const DefaultCrypto&) = delete;
    DefaultCrypto& operator=(const DefaultCrypto&) = delete;

    // Discards the pending output.
    virtual void Clear();
    // Queues one finished output block.
    virtual void PutBlock(WipedBuffer block);
    // Each call's output is complete when it returns: nothing to flush.
    virtual void Flush();
    // Number of pending output bytes.
    virtual int Available() const;
    // Copies every pending block in order into pBuffer (sized with
    // Available()), wipes and frees them; returns the bytes copied. A null
    // buffer copies nothing and keeps the output.
    virtual int Get(unsigned char* pBuffer);
    // Frees the key blob and the working buffer, destroys the keys and the
    // hash and releases the provider context.
    virtual void ReleaseHandles();
    // Length of the exported key blob; 0 when none was exported.
    virtual int GetKeyBlobLength() const;
    // Enciphers or deciphers the bytes, replacing any earlier output.
    virtual void processBlock(const unsigned char* pData, int nLength) = 0;

    // The key derivation variant for the next SetPassword; unset means the
    // configured one (win::GetCryptKeyVariant). Data of unknown origin is
    // deciphered by trying win::CryptKeyVariantsToTry() in turn.
    void SetKeyVariant(std::optional<win::CryptKeyVariant> variant) { m_optKeyVariant = variant; }

    int GetChunkSize() const { return m_nChunkSize; }
    int GetBufferSize() const { return m_nBufferSize; }

protected:
    // For a cipher that opens its provider context itself.
    DefaultCrypto(const Params& params, bool bAcquireContext);

    // Opens the default PROV_RSA_FULL provider in the default container.
    void AcquireContext();
    // SHA-1 of the password bytes, then the session key of this cipher's algorithm.
    void DeriveKeyFromPassword(const char* pszPassword);
    // The chunked run of CryptEncrypt or CryptDecrypt.
    void ProcessChunks(const unsigned char* pData, int nLength, bool bEncrypt);

    int m_nPending = 0;
    std::deque<WipedBuffer> m_blocks;
    win::HCRYPTPROV m_hProv = 0;
    win::HCRYPTKEY m_hKey = 0;
    win::HCRYPTKEY m_hExchangeKey = 0;
    win::HCRYPTHASH m_hHash = 0;
    WipedBuffer m_keyBlob;
    int m_nBufferSize = 0;
    int m_nChunkSize = 0;
    win::ALG_ID m_algId = win::CALG_RC4;
    int m_nBlockLength = 1;
    WipedBuffer m_workBuffer;
    std::optional<win::CryptKeyVariant> m_optKeyVariant;

private:
    void Init(const Params& params);
    void DestroyKeyAndHash();
};
