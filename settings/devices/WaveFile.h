#pragma once

// The RIFF WAVE loader of the wave preview. A wave file is outside input:
// every stated length is checked against the file before it is read.

#include "Wave.h"

#include <vector>

// A "data" chunk larger than this does not load.
inline constexpr win::DWORD kMaxWaveDataBytes = 64u * 1024u * 1024u;

// Reads a RIFF WAVE file: the "fmt " chunk into format (at most its 18
// bytes; a shorter chunk leaves the rest as it was) and the "data" chunk,
// capped at the bytes the file holds. False, with format and data untouched,
// when the file cannot be opened, is not RIFF WAVE, has no "fmt " or "data"
// chunk, or its data exceeds maxBytes.
bool ReadWaveFile(const char* path, win::WAVEFORMATEX& format, std::vector<win::BYTE>& data,
                  win::DWORD maxBytes = kMaxWaveDataBytes);
