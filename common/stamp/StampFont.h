#pragma once

// The time stamp every synthetic frame carries: "HHMMSSmmm" in large block
// digits on a white box at the left edge, half way down the picture (clear of
// the player's caption line and of text blocks), drawn so coarsely
// (blocks of 8 or 16 pixels on the coding grid) that lossy coding keeps it
// readable, and read back from decoded pictures by tests.

#include "WinTypes.h"

#include <string>

class CStampFont {
public:
    static constexpr int DIGITS = 9;

    // The digits of a time: hour, minute, second, milliseconds.
    static std::string FormatTime(const win::SYSTEMTIME& time);

    // Side of one font block for a picture size; 0 when the picture is too
    // small to carry a stamp.
    static int BlockSize(int width, int height);

    // Draws digits (DIGITS characters '0'..'9') into an 8-bit luma plane.
    static bool Draw(win::BYTE* luma, int width, int height, int stride, const std::string& digits);

    // Reads the stamp back; false when no readable stamp is there.
    static bool Read(const win::BYTE* luma, int width, int height, int stride, std::string& digits);

    // The same from a 24-bit BGR picture, rows top-down or bottom-up; false
    // for a size that holds no stamp (zero or negative sides included).
    static bool ReadBgr(const win::BYTE* bgr, int width, int height, bool bottomUp, std::string& digits);
};
