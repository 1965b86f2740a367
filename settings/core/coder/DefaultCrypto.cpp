/*
 * Turns a password into a session key and runs data through CryptoAPI in chunks, queuing the
 * output of each call. A derived class first calls DeriveKeyFromPassword, then ProcessChunks, and
 * the caller sizes a buffer with Available and drains the queue with Get. The provider, key and
 * hash handles use 0 for "not held", which lets cleanup run at any point. Failures surface as
 * CryptoException carrying the system error code.
 */
#include "DefaultCrypto.h"

#include "System.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kChunkBase = 1000;

} // namespace

DefaultCrypto::CryptoException::CryptoException(const char* pszOperation, win::DWORD dwError)
    : Exception("unhandled exception")
    , m_dwError(dwError)
{
    // Building the text allocates and may throw; catching that here keeps the CryptoException
    // itself, with its error code, on its way to the caller. The code is printed in hexadecimal,
    // so error 87 appears as 0x57.
    try {
        char code[16];
        std::snprintf(code, sizeof(code), "%X", static_cast<unsigned>(dwError));
        SetMessage(std::string("\r\n오류모듈\t  : ") + (pszOperation ? pszOperation : "") + "\r\n오류메시지 : (0x" +
                   code + ")\t" + win::CryptMessageText(dwError) + "\r\n");
    } catch (...) {
        // The text stays "unhandled exception".
    }
}

DefaultCrypto::DefaultCrypto()
    : DefaultCrypto(Params {win::CALG_RC4, 1})
{
}

DefaultCrypto::DefaultCrypto(const Params& params)
    : DefaultCrypto(params, true)
{
}

DefaultCrypto::DefaultCrypto(const Params& params, bool bAcquireContext)
{
    Init(params);
    if (bAcquireContext)
        AcquireContext();
}

DefaultCrypto::~DefaultCrypto()
{
    // Virtual calls in a destructor reach this class's own versions, so an override in a derived
    // class does not run here.
    ReleaseHandles();
    Clear();
}

void DefaultCrypto::Init(const Params& params)
{
    // A block longer than the chunk base would leave no room for a chunk.
    if (params.nBlockLength < 1 || params.nBlockLength > kChunkBase)
        throw CryptoException("DefaultCrypto", win::NTE_BAD_LEN);
    m_algId = params.algId;
    m_nBlockLength = params.nBlockLength;
    // The chunk is the largest multiple of the block length within 1000, because calls that are
    // not final need whole blocks. Block length 16 gives 1000 - 8 = 992 and a buffer of 1008; the
    // extra block leaves room for the padding of the last call. Block length 1 gives 1000 for
    // both, as a stream cipher adds no padding.
    m_nChunkSize = kChunkBase - kChunkBase % m_nBlockLength;
    m_nBufferSize = m_nChunkSize + (m_nBlockLength > 1 ? m_nBlockLength : 0);
    m_workBuffer.Resize(static_cast<size_t>(m_nBufferSize));
}

void DefaultCrypto::AcquireContext()
{
    if (!win::CryptAcquireContextA(&m_hProv, nullptr, nullptr, win::PROV_RSA_FULL, 0)) {
        // A zero handle keeps later cleanup from releasing a context that was never opened.
        m_hProv = 0;
        throw CryptoException("CryptAcquireContext", win::GetLastError());
    }
}

void DefaultCrypto::Clear()
{
    m_blocks.clear();
    m_nPending = 0;
}

void DefaultCrypto::PutBlock(WipedBuffer block)
{
    // The size is read before the move, which leaves the block empty.
    m_nPending += static_cast<int>(block.Size());
    m_blocks.push_back(std::move(block));
}

void DefaultCrypto::Flush()
{
}

int DefaultCrypto::Available() const
{
    return m_nPending;
}

int DefaultCrypto::Get(unsigned char* pBuffer)
{
    if (!pBuffer)
        return 0;
    int nCopied = 0;
    while (!m_blocks.empty()) {
        WipedBuffer& block = m_blocks.front();
        // An empty block has a null data pointer, which must not reach memcpy.
        if (block.Size())
            std::memcpy(pBuffer + nCopied, block.Data(), block.Size());
        nCopied += static_cast<int>(block.Size());
        m_blocks.pop_front();
    }
    m_nPending = 0;
    return nCopied;
}

void DefaultCrypto::DestroyKeyAndHash()
{
    // Keys and hash belong to the provider context, so callers run this before releasing it.
    // Zeroing the handles afterwards makes a second call harmless.
    if (m_hKey)
        win::CryptDestroyKey(m_hKey);
    if (m_hHash)
        win::CryptDestroyHash(m_hHash);
    if (m_hExchangeKey)
        win::CryptDestroyKey(m_hExchangeKey);
    m_hKey = 0;
    m_hHash = 0;
    m_hExchangeKey = 0;
}

void DefaultCrypto::ReleaseHandles()
{
    m_keyBlob.Resize(0);
    m_workBuffer.Resize(0);
    DestroyKeyAndHash();
    if (m_hProv)
        win::CryptReleaseContext(m_hProv, 0);
    m_hProv = 0;
}

int DefaultCrypto::GetKeyBlobLength() const
{
    return static_cast<int>(m_keyBlob.Size());
}

void DefaultCrypto::DeriveKeyFromPassword(const char* pszPassword)
{
    // A second password starts over from a fresh context.
    DestroyKeyAndHash();
    if (m_hProv)
        win::CryptReleaseContext(m_hProv, 0);
    m_hProv = 0;

    AcquireContext();
    // The variant is set on the new context before the key is derived, since each derivation opens
    // its own context. An unset variant leaves the provider's setting alone.
    if (m_optKeyVariant && !win::CryptSetProvKeyVariant(m_hProv, *m_optKeyVariant))
        throw CryptoException("CryptAcquireContext", win::GetLastError());
    if (!win::CryptCreateHash(m_hProv, win::CALG_SHA1, 0, 0, &m_hHash)) {
        m_hHash = 0;
        throw CryptoException("CryptCreateHash", win::GetLastError());
    }
    // A null password is hashed as zero bytes, the same as an empty one.
    const size_t nLength = pszPassword ? std::strlen(pszPassword) : 0;
    if (!win::CryptHashData(m_hHash, reinterpret_cast<const win::BYTE*>(pszPassword),
                            static_cast<win::DWORD>(nLength), 0))
        throw CryptoException("CryptHashData", win::GetLastError());
    if (!win::CryptDeriveKey(m_hProv, m_algId, m_hHash, 0, &m_hKey)) {
        m_hKey = 0;
        throw CryptoException("CryptDeriveKey", win::GetLastError());
    }
}

void DefaultCrypto::ProcessChunks(const unsigned char* pData, int nLength, bool bEncrypt)
{
    const char* pszOperation = bEncrypt ? "CryptEncrypt" : "CryptDecrypt";
    // Earlier output goes first, even when the arguments are then rejected. If a later chunk
    // fails, the blocks already finished in this run stay queued.
    Clear();
    if (nLength < 0 || (!pData && nLength > 0))
        throw CryptoException(pszOperation, static_cast<win::DWORD>(win::ERROR_INVALID_PARAMETER));
    // ReleaseHandles frees the buffer; a later call still needs one to fail cleanly in.
    m_workBuffer.Resize(static_cast<size_t>(m_nBufferSize));

    // Runs one cipher call in place in the working buffer. dwLength goes in as the input length
    // and comes back as the output length, which padding can make larger or smaller.
    auto call = [&](const unsigned char* pChunk, int nChunk, bool bFinal) {
        if (nChunk)
            std::memcpy(m_workBuffer.Data(), pChunk, static_cast<size_t>(nChunk));
        win::DWORD dwLength = static_cast<win::DWORD>(nChunk);
        const win::BOOL bOk =
            bEncrypt ? win::CryptEncrypt(m_hKey, 0, bFinal, 0, m_workBuffer.Data(), &dwLength,
                                         static_cast<win::DWORD>(m_nBufferSize))
                     : win::CryptDecrypt(m_hKey, 0, bFinal, 0, m_workBuffer.Data(), &dwLength);
        if (!bOk) {
            // The error is saved before the closing call below, which can overwrite it.
            const win::DWORD dwError = win::GetLastError();
            if (!bFinal) {
                // End the message so that the next run starts from the key's
                // beginning, not from the middle of this one.
                win::DWORD dwNone = 0;
                if (bEncrypt)
                    win::CryptEncrypt(m_hKey, 0, win::TRUE, 0, m_workBuffer.Data(), &dwNone,
                                      static_cast<win::DWORD>(m_nBufferSize));
                else
                    win::CryptDecrypt(m_hKey, 0, win::TRUE, 0, m_workBuffer.Data(), &dwNone);
            }
            m_workBuffer.Wipe();
            throw CryptoException(pszOperation, dwError);
        }
        WipedBuffer block(dwLength);
        if (dwLength)
            std::memcpy(block.Data(), m_workBuffer.Data(), dwLength);
        PutBlock(std::move(block));
    };

    // Empty input also takes this branch: it still gets one final call with zero bytes, which the
    // loop below would never make.
    if (nLength <= m_nChunkSize) {
        call(pData, nLength, true);
    } else {
        int nOffset = 0;
        while (nLength - nOffset >= m_nChunkSize) {
            // When the rest is exactly one chunk, it must carry the final flag, because nothing
            // remains for the call after the loop. With chunks of 1000, 2000 bytes run as 1000 and
            // 1000 final, while 2500 run as 1000, 1000 and 500 final.
            const bool bLast = nLength - nOffset == m_nChunkSize;
            call(pData + nOffset, m_nChunkSize, bLast);
            nOffset += m_nChunkSize;
        }
        if (nOffset < nLength)
            call(pData + nOffset, nLength - nOffset, true);
    }
    m_workBuffer.Wipe();
}
