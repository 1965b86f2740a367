#pragma once

// The set-up every viewer of the suite gives the field decoder for a stream:
// 24-bit BGR output, deinterlaced, not deblocked; coded widths above 700 are
// the 720-wide format.

#include "Umbrek.h"

inline tag_INITIALIZE_PARAM UmbrekDisplaySetup(int width, int height)
{
    tag_INITIALIZE_PARAM param{};
    param.nReserved = 1;
    param.nWidth = width > 700 ? 720 : width;
    param.nHeight = height;
    param.nOutputFormat = 3;
    param.bDeinterlace = 1;
    param.nDeinterlaceWeight = 1;
    param.nDeinterlaceThreshold = 73;
    param.bDeblock = 0;
    return param;
}
