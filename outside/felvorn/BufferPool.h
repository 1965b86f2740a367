#pragma once

// Byte buffers handed back once used, for the next user: a buffer taken again
// keeps its memory, so that a stream of messages does not allocate and free
// one each, nor fault fresh pages in. Bounded by the bytes it keeps.

#include "WinTypes.h"

#include <cstddef>
#include <mutex>
#include <vector>

class CBufferPool {
public:
    explicit CBufferPool(std::size_t nKeepBytes) : m_nKeepBytes(nKeepBytes) {}

    // A kept buffer (its size as it was given), or an empty one.
    std::vector<win::BYTE> Take()
    {
        std::lock_guard lock(m_mutex);
        if (m_vBuffers.empty())
            return {};
        std::vector<win::BYTE> buffer = std::move(m_vBuffers.back());
        m_vBuffers.pop_back();
        m_nBytes -= buffer.capacity();
        return buffer;
    }

    // Keeps the buffer if it fits within the bytes kept; otherwise it stays
    // with the caller.
    void Give(std::vector<win::BYTE>&& buffer)
    {
        const std::size_t bytes = buffer.capacity();
        if (bytes == 0)
            return;
        std::lock_guard lock(m_mutex);
        if (bytes > m_nKeepBytes - m_nBytes)
            return;
        m_nBytes += bytes;
        m_vBuffers.push_back(std::move(buffer));
    }

    std::size_t KeptBytes() const
    {
        std::lock_guard lock(m_mutex);
        return m_nBytes;
    }

private:
    const std::size_t m_nKeepBytes;
    mutable std::mutex m_mutex;
    std::size_t m_nBytes = 0;
    std::vector<std::vector<win::BYTE>> m_vBuffers;
};
