#pragma once

// Stills as JPEG files. Pictures are 24-bit B,G,R rows without padding,
// width x |height| x 3 bytes; a positive height means rows stored bottom-up,
// a negative height top-down. A picture 640, 704 or 720 wide and at most 288
// high is one field of an interlaced frame and is written line-doubled.

#include "WinTypes.h"

// The working room of a still: the largest picture, 720 x 576.
inline constexpr int kStillBufferBytes = 1244160;

// Writes the picture as a baseline JPEG (4:2:2, the given quality 1..100),
// top-down whatever the input's row order, to path (Windows or native form;
// an earlier file of that name is replaced). 1 when the file was written;
// 0 on any failure, with no file created or changed: a picture shorter than
// its size says, larger than the working room (after line doubling), a bad
// quality, a folder that does not exist.
int WriteJpegFile(const win::BYTE* picture, int length, int width, int height, int quality, const char* path);

// Writes each of the |rows| rows of source twice, one after the other, into
// destination, which must hold twice the source. A row is width x 3 bytes,
// or width x 2 when twoBytes is non-zero. 1; 0 for a null buffer or a
// negative width.
int DoubleFieldLines(const win::BYTE* source, win::BYTE* destination, int width, int rows, int twoBytes);
