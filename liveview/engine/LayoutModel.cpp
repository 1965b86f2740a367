/*
 * Works out which of the 36 slots a layout shows and where each shown slot lies, in whole pixels
 * and without touching a window. SetLayout fixes the count, the page and the first slot; Apply
 * then fills the rectangles, indexed by the offset from that first slot, so Apply has to run
 * before rectangles are read. Panes and slots are separate numbers: the map starts as pane i in
 * slot i, and Swap exchanges two entries, so each pane keeps exactly one slot.
 */
#include "engine/LayoutModel.h"

using win::RECT;

namespace {

bool IsLayoutCount(int count)
{
    return count == 1 || count == 4 || count == 6 || count == 9 || count == 10 || count == 16 || count == 36;
}

RECT Rect(int l, int t, int r, int b)
{
    return RECT{l, t, r, b};
}

// The column edges of a grid of n columns: (L, L + W/n), then each next one
// starting one pixel after the previous edge; the last reaches R.
void Columns(int n, int L, int W, int R, int* left, int* right)
{
    // The remainder of the division goes to the last column: L = 0, W = R = 100 and n = 3 give w =
    // 33 and the columns 0-33, 34-66 and 67-100.
    const int w = W / n;
    for (int j = 0; j < n; ++j) {
        left[j] = j == 0 ? L : L + w * j + 1;
        right[j] = j == n - 1 ? R : L + w * (j + 1);
    }
}

} // namespace

CLayoutModel::CLayoutModel()
{
    for (int i = 0; i < PANES; ++i)
        m_slots[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
}

int CLayoutModel::LastPage(int count)
{
    if (count <= 0)
        return 0;
    // Pages count from 0. For 16 panes 36 / 16 is 2 with a remainder, so page 2 is the last; for 9
    // the division is even and the last is 4 - 1 = 3.
    return PANES / count - (PANES % count == 0 ? 1 : 0);
}

int CLayoutModel::FirstSlot(int count, int page)
{
    if (page < 0)
        page = 0;
    int first = count * page;
    // A last page that would run past the slots is moved back so that it stays full. Count 16,
    // page 2 starts at 20 instead of 32 and thus shows slots 20 to 31 again, which page 1 holds
    // too.
    if (first + count > PANES)
        first = PANES - count;
    return first < 0 ? 0 : first;
}

bool CLayoutModel::ComputeRects(int count, int size, const RECT& client, std::array<RECT, PANES>& r)
{
    if (!IsLayoutCount(count))
        return false;
    const int L = client.left, T = client.top, R = client.right, B = client.bottom;
    const int W = R - L, H = B - T;
    switch (count) {
    case 1:
        // Size 0 centres a view of half the width and height, size 1 one of two thirds. For W =
        // 400, size 0 gives 100 to 300 from the left edge.
        if (size == 0)
            r[0] = Rect(L + (W / 2) / 2, T + (H / 2) / 2, L + (W / 2) / 2 + W / 2, T + (H / 2) / 2 + H / 2);
        else if (size == 1)
            r[0] = Rect(L + (W / 3) / 2, T + (H / 3) / 2, L + (W / 3) / 2 + 2 * (W / 3),
                        T + (H / 3) / 2 + 2 * (H / 3));
        else
            r[0] = client;
        break;
    case 4:
        r[0] = Rect(L, T, L + W / 2, T + H / 2);
        r[1] = Rect(L + W / 2 + 1, T, R, T + H / 2);
        r[2] = Rect(L, T + H / 2 + 1, L + W / 2, B);
        r[3] = Rect(L + W / 2 + 1, T + H / 2 + 1, R, B);
        break;
    case 6:
        // The five small panes take their edges from the large one and from each other, so the one
        // pixel gaps line up whatever the divisions round away.
        r[0] = Rect(L, T, L + (2 * W) / 3, T + (2 * H) / 3);
        r[1] = Rect(r[0].right + 1, T, R, T + H / 3);
        r[2] = Rect(r[1].left, r[1].bottom + 1, R, r[0].bottom);
        r[3] = Rect(L, r[0].bottom + 1, L + W / 3, B);
        r[4] = Rect(r[3].right + 1, r[3].top, r[0].right, B);
        r[5] = Rect(r[1].left, r[3].top, R, B);
        break;
    case 10: {
        r[0] = Rect(L, T, L + W / 2, T + H / 2);
        r[1] = Rect(r[0].right + 1, T, R, r[0].bottom);
        int left[4], right[4];
        Columns(4, L, W, R, left, right);
        for (int i = 0; i < 2; ++i) {
            // Both lower rows hang from the bottom edge of the upper halves; the second one ends
            // at B and so takes up the rounding of H / 4.
            const int top = r[0].bottom + (H / 4) * i + 1;
            const int bottom = i == 1 ? B : r[0].bottom + (H / 4) * (i + 1);
            for (int j = 0; j < 4; ++j)
                r[static_cast<std::size_t>(2 + 4 * i + j)] = Rect(left[j], top, right[j], bottom);
        }
        break;
    }
    default: { // 9, 16, 36: square grids
        const int n = count == 9 ? 3 : count == 16 ? 4 : 6;
        int left[6], right[6];
        Columns(n, L, W, R, left, right);
        for (int i = 0; i < n; ++i) {
            const int top = T + (H / n) * i + (i > 0 ? 1 : 0);
            const int bottom = i == n - 1 ? B : T + (H / n) * (i + 1);
            for (int j = 0; j < n; ++j)
                r[static_cast<std::size_t>(n * i + j)] = Rect(left[j], top, right[j], bottom);
        }
        break;
    }
    }
    return true;
}

bool CLayoutModel::SetLayout(int count, int page)
{
    // A negative page does not count as unchanged, so SetLayout with the current count and page -1
    // returns true and the caller lays out again.
    if (count == m_nCount && page >= 0 && page == m_nPage)
        return false;
    if (count != m_nCount && page < 0)
        m_nPage = 0;
    m_nCount = count;
    if (page >= 0)
        m_nPage = page;
    m_nFirst = FirstSlot(count, m_nPage);
    return true;
}

int CLayoutModel::NextPageNumber() const
{
    return m_nPage + 1 > LastPage(m_nCount) ? 0 : m_nPage + 1;
}

int CLayoutModel::PageOfPane(int pane) const
{
    const int slot = SlotOf(pane);
    if (slot < 0 || m_nCount <= 0)
        return 0;
    // This tests the plain page ranges, not the moved start of the last page: with count 16, slot
    // 25 is found on page 1 although page 2 shows it as well.
    for (int p = 0; p <= LastPage(m_nCount); ++p)
        if (slot >= p * m_nCount && slot < p * m_nCount + m_nCount)
            return p;
    return 0;
}

int CLayoutModel::PaneAt(int slot) const
{
    return slot >= 0 && slot < PANES ? m_slots[static_cast<std::size_t>(slot)] : -1;
}

int CLayoutModel::SlotOf(int pane) const
{
    for (int s = 0; s < PANES; ++s)
        if (m_slots[static_cast<std::size_t>(s)] == pane)
            return s;
    return -1;
}

bool CLayoutModel::IsShown(int pane) const
{
    const int slot = SlotOf(pane);
    // A pane that is not in the map has slot -1, which lies below m_nFirst, as FirstSlot does not
    // return less than 0.
    return slot >= m_nFirst && slot < m_nFirst + m_nCount;
}

bool CLayoutModel::Swap(int a, int b)
{
    if (a == b)
        return false;
    const int sa = SlotOf(a), sb = SlotOf(b);
    if (sa < 0 || sb < 0)
        return false;
    std::swap(m_slots[static_cast<std::size_t>(sa)], m_slots[static_cast<std::size_t>(sb)]);
    return true;
}

void CLayoutModel::Apply(const RECT& client)
{
    ComputeRects(m_nCount, m_nSingleViewSize, client, m_rects);
}
