#pragma once

// Where the engine's 36 panes go on screen: the seven layouts and their exact
// integer geometry, the slot map (which pane sits in which slot), paging, and
// the single view a double click toggles. Pure state, no windows: the engine
// applies what this computes.

#include "WinTypes.h"

#include <array>
#include <cstdint>

class CLayoutModel {
public:
    static constexpr int PANES = 36;

    CLayoutModel();

    // The last page of a count: 36 / count, less one when count divides 36.
    static int LastPage(int count);
    // The first shown slot for a count and page (a negative page counts as 0).
    static int FirstSlot(int count, int page);
    // The rectangles of a count inside the client rectangle, by slot offset.
    // False (rectangles untouched) for a count that is not a layout.
    static bool ComputeRects(int count, int singleViewSize, const win::RECT& client,
                             std::array<win::RECT, PANES>& rects);

    // Sets count and page (a negative page keeps the page, or 0 when the count
    // changes). False when nothing changes: the same count with the same page
    // given. The first slot follows.
    bool SetLayout(int count, int page);
    // The page after this one, or 0 after the last.
    int NextPageNumber() const;
    // The first page whose slots hold the pane; 0 when none does.
    int PageOfPane(int pane) const;

    int Count() const { return m_nCount; }
    int Page() const { return m_nPage; }
    int First() const { return m_nFirst; }
    int SingleViewSize() const { return m_nSingleViewSize; }
    void SetSingleViewSize(int size) { m_nSingleViewSize = size < 0 ? 0 : size > 2 ? 2 : size; }

    // The pane in a slot, and the slot of a pane (-1 when not in the map).
    int PaneAt(int slot) const;
    int SlotOf(int pane) const;
    bool IsShown(int pane) const;
    // Exchanges the slots of two panes; false when either is not in the map
    // or both are one pane.
    bool Swap(int a, int b);

    // The saved layout a single view returns to (count 0 = none).
    bool HasSaved() const { return m_nSavedCount != 0 && m_nSavedPage >= 0; }
    void Save() { m_nSavedCount = m_nCount; m_nSavedPage = m_nPage; }
    void TakeSaved(int& count, int& page)
    {
        count = m_nSavedCount;
        page = m_nSavedPage;
        m_nSavedCount = 0;
        m_nSavedPage = -1;
    }

    // Rectangles of the current layout for a client rectangle.
    void Apply(const win::RECT& client);
    const win::RECT& RectOfSlotOffset(int offset) const { return m_rects[static_cast<std::size_t>(offset)]; }

private:
    int m_nCount = 4;
    int m_nPage = 0;
    int m_nFirst = 0;
    int m_nSingleViewSize = 2;
    int m_nSavedCount = 0;
    int m_nSavedPage = -1;
    std::array<std::int16_t, PANES> m_slots{};
    std::array<win::RECT, PANES> m_rects{};
};
