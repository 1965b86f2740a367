/*
 * Adjusts sound for the AVI track: it pads blocks and works out how many copies fill a gap, with
 * only CSoundCopyCounter keeping state between calls.
 */
#include "ExportSound.h"

std::vector<win::BYTE> LengthenSoundBlock(const win::BYTE* block, int length)
{
    if (!block || length <= 0)
        return {};
    std::vector<win::BYTE> out(block, block + length);
    // 7104 bytes hold two units of 3552, so 8 bytes are added.
    if (length % 3552 == 0) {
        const win::BYTE low = block[length - 2];
        const win::BYTE high = block[length - 1];
        for (int k = 0; k < length / 3552; ++k)
            out.insert(out.end(), {low, high, low, high});
    }
    return out;
}

int ExpectedSoundBlocks(int length)
{
    if (length <= 0)
        return 0;
    int expected = 0;
    if (length % 2000 == 0)
        expected = 80;
    if (length % 3556 == 0 || length % 3682 == 0)
        expected = 45;
    if (length % 2018 == 0)
        expected = 80;
    return expected;
}

// With 2000-byte blocks, 78 counted against 80 gives 2 copies. m_nLastSecond holds the last
// compared mark, so further blocks in that second are only counted.
int CSoundCopyCounter::CountSoundCopies(int length, int second)
{
    int copies = 0;
    if (second != m_nLastSecond && second % 10 == 0) {
        const int shortfall = ExpectedSoundBlocks(length) - m_nCounted;
        if (m_bCompared && shortfall >= 1 && shortfall <= 3)
            copies = shortfall;
        m_bCompared = true;
        m_nCounted = 0;
        m_nLastSecond = second;
    }
    ++m_nCounted;
    return copies;
}

std::vector<int> SoundCopyMilliseconds(int millisecond, int copies)
{
    std::vector<int> out;
    for (int i = 1; i <= copies && millisecond + i <= 999; ++i)
        out.push_back(millisecond + i);
    return out;
}
