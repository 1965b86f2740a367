#pragma once

// The output queue of a coder: bytes first in, first out, held in blocks of
// 4096 bytes so that output grows without moving what is already queued.
// Blocks are wiped when they are freed, as the queue may hold plain text.

#include "WipedBuffer.h"

#include <cstddef>
#include <deque>

class ByteQueue {
public:
    static constexpr size_t kBlockSize = 4096;

    void Put(const unsigned char* pData, size_t nLength);
    void Put(unsigned char byte);

    size_t Size() const { return m_nSize; }

    // Copies every queued byte into pBuffer (which must hold Size() bytes),
    // removes them and returns their number.
    size_t Get(unsigned char* pBuffer);

    void Clear();

private:
    std::deque<WipedBuffer> m_blocks;
    size_t m_nTail = 0;  // write position in the last block
    size_t m_nSize = 0;
};
