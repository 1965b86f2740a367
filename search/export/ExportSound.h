#pragma once

// The sound side of the AVI export: blocks of the recorder's wide sound
// format are lengthened so the track keeps its rate, and blocks missing from
// a ten-second span are made up with copies so sound and pictures stay
// together in players that follow the sound clock.

#include "WinTypes.h"

#include <vector>

// A copy of the block, 4 bytes longer for each 3552 bytes when its length is
// a multiple of 3552; the added bytes repeat its last 16-bit sample. The
// library's block is never written to.
std::vector<win::BYTE> LengthenSoundBlock(const win::BYTE* block, int length);

// The blocks expected in ten seconds for a block length: 80 for multiples of
// 2000 or 2018 bytes, 45 for multiples of 3556 or 3682 bytes, else 0.
int ExpectedSoundBlocks(int length);

// Counts the blocks of a run and says how many extra copies of a block to
// write: at each new second that is a multiple of 10, the blocks counted
// since the last such second are compared with the expectation, and a
// shortfall of 1 to 3 (not at the first comparison) is made up.
class CSoundCopyCounter {
public:
    int CountSoundCopies(int length, int second);
    void Reset() { *this = CSoundCopyCounter(); }

private:
    int m_nCounted = 0;
    int m_nLastSecond = -1;
    bool m_bCompared = false;
};

// The milliseconds of n extra copies of a block at `millisecond`: one more
// each, none past 999.
std::vector<int> SoundCopyMilliseconds(int millisecond, int copies);
