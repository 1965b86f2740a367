/*
 * Passes bytes through a queue unchanged and gives derived coders the queue and argument checks
 * they share. Input enters through Put and waits in m_pQueue until Get drains it.
 */
#include "Coder.h"

#include <string>

// A null queue is replaced by a fresh one, so the other methods use m_pQueue without a check.
Coder::Coder(std::unique_ptr<ByteQueue> pQueue)
    : m_pQueue(pQueue ? std::move(pQueue) : std::make_unique<ByteQueue>())
{
}

Coder::~Coder() = default;

void Coder::Clear()
{
    m_pQueue->Clear();
}

void Coder::Put(const unsigned char* pData, int nLength)
{
    if (nLength < 0 || (!pData && nLength > 0))
        throw CoderException("Coder::Put() -- invalid parameter");
    m_pQueue->Put(pData, static_cast<size_t>(nLength));
}

void Coder::Put(unsigned char byte)
{
    // Goes through the virtual Put, so a derived coder transforms single bytes too.
    Put(&byte, 1);
}

void Coder::Flush()
{
}

int Coder::Available() const
{
    return static_cast<int>(m_pQueue->Size());
}

int Coder::Get(unsigned char* pBuffer)
{
    if (!pBuffer)
        throw CoderException("Coder::Get() -- parameter required non-null value");
    return static_cast<int>(m_pQueue->Get(pBuffer));
}

void Coder::CheckPut(const char* szClass, const unsigned char* pData, int nLength)
{
    if (nLength == 0)
        throw CoderException(std::string(szClass) + "::Put() -- 0 length received");
    if (nLength < 0 || !pData)
        throw CoderException(std::string(szClass) + "::Put() -- invalid parameter");
}
