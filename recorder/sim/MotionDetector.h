#pragma once

// Motion in the areas a motion search names, the way this simulated recorder
// sees it: two pictures are compared in 8 x 8 blocks of luma; a block has
// changed when its mean absolute difference reaches a threshold set by the
// sensitivity (higher sensitivity, lower threshold); an area has motion when
// the share of its changed blocks reaches a share set by the rate (higher
// rate, smaller share). Areas come in units of 4 pixels of the client's
// 352 x 288 view and are scaled to the recorded picture.

#include "WinTypes.h"

#include <vector>

class CMotionDetector {
public:
    static constexpr int kViewWidth = 352;
    static constexpr int kViewHeight = 288;
    static constexpr int kBlock = 8;

    // Sensitivity and rate are clamped to 0..99.
    static int BlockThreshold(int sensitivity);
    static int RequiredPercent(int rate);

    // Areas as the request sends them: y1, x1, x2, y2 per area (4-pixel units).
    CMotionDetector(const std::vector<int>& areas, int sensitivity, int rate);

    // An area in picture pixels (left, top, right, bottom; right and bottom outside).
    static win::RECT ScaleArea(int y1, int x1, int x2, int y2, int width, int height);

    // Whether the picture (24-bit B,G,R, rows as stored) moved against the
    // one before it; the first picture only sets the reference.
    bool Feed(const std::vector<win::BYTE>& bgr, int width, int height);

private:
    std::vector<int> m_areas;
    int m_nThreshold;
    int m_nPercent;
    std::vector<win::BYTE> m_previous; // luma, top-down
    int m_nWidth = 0;
    int m_nHeight = 0;
};
