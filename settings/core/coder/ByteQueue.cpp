/*
 * Keeps bytes in order in a list of fixed-size blocks: Put fills the last block and adds more as
 * needed, and Get empties the whole queue.
 */
#include "ByteQueue.h"

#include <algorithm>
#include <cstring>

void ByteQueue::Put(const unsigned char* pData, size_t nLength)
{
    while (nLength > 0) {
        if (m_blocks.empty() || m_nTail == kBlockSize) {
            m_blocks.emplace_back(kBlockSize);
            m_nTail = 0;
        }
        size_t n = std::min(nLength, kBlockSize - m_nTail);
        std::memcpy(m_blocks.back().Data() + m_nTail, pData, n);
        m_nTail += n;
        m_nSize += n;
        pData += n;
        nLength -= n;
    }
}

void ByteQueue::Put(unsigned char byte)
{
    Put(&byte, 1);
}

// The caller's buffer must hold all queued bytes, as no length is passed.
size_t ByteQueue::Get(unsigned char* pBuffer)
{
    size_t nCopied = 0;
    while (!m_blocks.empty()) {
        // Only the last block can be partly filled; the ones before it are full.
        size_t n = m_blocks.size() == 1 ? m_nTail : kBlockSize;
        std::memcpy(pBuffer + nCopied, m_blocks.front().Data(), n);
        nCopied += n;
        m_blocks.pop_front();
    }
    m_nTail = 0;
    m_nSize = 0;
    return nCopied;
}

void ByteQueue::Clear()
{
    m_blocks.clear();
    m_nTail = 0;
    m_nSize = 0;
}
