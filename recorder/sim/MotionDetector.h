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

    // What the test keeps of a picture: its luma inside the rectangle that
    // holds every area (`box`, in picture pixels), top-down, and the
    // picture's size.
    struct tagLUMA {
        std::vector<win::BYTE> bytes;
        win::RECT box{};
        int nWidth = 0;
        int nHeight = 0;
    };

    // Whether the picture (24-bit B,G,R, rows as stored) moved against the
    // one before it; the first picture only sets the reference.
    bool Feed(const std::vector<win::BYTE>& bgr, int width, int height);

    // Feed in two steps, so that a picture can be taken while it is still in
    // the cache of the thread that decoded it: TakeLuma keeps what the test
    // needs of it (false for a picture shorter than its size, which Feed
    // passes over) and changes nothing of the detector, so it may run on
    // another thread than Compare. Compare tells whether it moved against
    // the one before and keeps it as the new reference; `luma` gets the old
    // one's buffer back for the next picture.
    bool TakeLuma(const std::vector<win::BYTE>& bgr, int width, int height, tagLUMA& luma) const;
    bool Compare(tagLUMA& luma);

private:
    // The rectangle holding every area of a picture of that size.
    win::RECT Bounds(int width, int height) const;

    std::vector<int> m_areas;
    int m_nThreshold;
    int m_nPercent;
    tagLUMA m_previous;
    tagLUMA m_work;
};
