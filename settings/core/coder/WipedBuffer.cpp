/*
 * Owns a heap array and zeroes it before each release. Size 0 goes with a null pointer, and moving
 * hands the array over and leaves the source in that empty state.
 */
#include "WipedBuffer.h"

#include <cstring>
#include <utility>

WipedBuffer::WipedBuffer(size_t nSize)
{
    Resize(nSize);
}

WipedBuffer::~WipedBuffer()
{
    Release();
}

WipedBuffer::WipedBuffer(WipedBuffer&& other) noexcept
    : m_pData(std::exchange(other.m_pData, nullptr))
    , m_nSize(std::exchange(other.m_nSize, 0))
{
}

WipedBuffer& WipedBuffer::operator=(WipedBuffer&& other) noexcept
{
    if (this != &other) {
        Release();
        m_pData = std::exchange(other.m_pData, nullptr);
        m_nSize = std::exchange(other.m_nSize, 0);
    }
    return *this;
}

void WipedBuffer::Resize(size_t nSize)
{
    if (nSize == m_nSize)
        return;
    // Allocating before the release keeps the old contents intact if new throws. The trailing
    // parentheses zero the array.
    unsigned char* pNew = nSize ? new unsigned char[nSize]() : nullptr;
    Release();
    m_pData = pNew;
    m_nSize = nSize;
}

void WipedBuffer::Wipe()
{
    if (m_pData)
        explicit_bzero(m_pData, m_nSize);
}

void WipedBuffer::Release()
{
    if (m_pData) {
        explicit_bzero(m_pData, m_nSize);
        delete[] m_pData;
    }
    m_pData = nullptr;
    m_nSize = 0;
}
