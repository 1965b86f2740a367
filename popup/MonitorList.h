#pragma once

// The display monitors, in the order the desktop lists them (at most 10),
// each with its full rectangle (not its work area). Tests put a list of
// their own in place of the screens.

#include "WinTypes.h"

#include <functional>
#include <vector>

class CMonitorList {
public:
    static constexpr int kMaxMonitors = 10;

    CMonitorList();
    int Count() const { return static_cast<int>(m_rects.size()); }
    // 1 and the rectangle for an index below the count; 0 and rect untouched otherwise.
    int GetMonitorRect(int index, win::RECT& rect) const;

    using Source = std::function<std::vector<win::RECT>()>;
    static void SetSourceForTesting(Source source);

private:
    std::vector<win::RECT> m_rects;
};
