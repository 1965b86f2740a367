#pragma once

// A byte array that holds secrets: its bytes are overwritten with zeros
// before the memory goes back, on resizing and on destruction, in a way the
// compiler may not drop.

#include <cstddef>

class WipedBuffer {
public:
    WipedBuffer() = default;
    explicit WipedBuffer(size_t nSize);
    ~WipedBuffer();

    WipedBuffer(WipedBuffer&& other) noexcept;
    WipedBuffer& operator=(WipedBuffer&& other) noexcept;
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;

    // Nothing when the size is unchanged; otherwise a new zeroed array of
    // nSize bytes replaces the old one, which is wiped and freed. The old
    // contents are not carried over.
    void Resize(size_t nSize);

    // Zeroes the bytes in place, keeping the size.
    void Wipe();

    unsigned char* Data() { return m_pData; }
    const unsigned char* Data() const { return m_pData; }
    size_t Size() const { return m_nSize; }

private:
    void Release();

    unsigned char* m_pData = nullptr;
    size_t m_nSize = 0;
};
