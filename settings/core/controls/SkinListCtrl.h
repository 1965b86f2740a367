#pragma once

// The report list of the pages and popups. Its own scroll bars and border
// are switched off and replaced by pieces that live beside it in the same
// parent: a vertical and a horizontal CSkinScrollBar, a CSkinCorner where
// they meet and three one-pixel lines for the border; its header is a
// CSkinHeaderCtrl. Create adjusts the caller's rectangle so that a bordered
// list with both bars fills exactly the rectangle asked for. The pieces follow
// the list when it moves, shows or hides.
//
// Pages fill and read it as they would a Windows list view (columns, items,
// sub-item texts, item data, states, selection, check boxes). Towards its
// window it notifies as a list view does, through OnNotify with a
// tagNMLISTVIEW: LVN_ITEMCHANGED for every change of an item's selected,
// focused or check state (also when a program makes it), NM_CLICK and
// NM_DBLCLK, and LVN_COLUMNCLICK. Custom-draw notifications never reach it.

#include "ControlDefs.h"
#include "SkinCorner.h"
#include "SkinHeaderCtrl.h"
#include "SkinScrollBar.h"
#include "WinTypes.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QTreeWidget>

#include <string>
#include <vector>

class CSkinListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CSkinListCtrl(QWidget* parent = nullptr);
    ~CSkinListCtrl() override;

    // The eleven parts of control kind 5, in order. Returns FALSE when the
    // list cannot be made, and also when it has a header and the header face
    // or divider is missing (the list then exists, without bars, corner or
    // lines). `rect` is adjusted in place.
    win::BOOL Create(win::DWORD style, win::RECT* rect, QWidget* parent, win::UINT id, const QImage* skin,
                     const win::RECT* vUp, const win::RECT* vDown, const win::RECT* vThumb, const win::RECT* vTrack,
                     const win::RECT* hLeft, const win::RECT* hRight, const win::RECT* hThumb,
                     const win::RECT* hTrack, const win::RECT* headerFace, const win::RECT* headerDivider,
                     const win::RECT* corner);
    // Places the bars, corner and lines around the list and brings the bars
    // up to date.
    void LayoutParts();

    void SetFont(const QFont* font, win::BOOL redraw);
    void SetLogFont(const win::LOGFONTA* lf, win::BOOL redraw);

    // Columns.
    int InsertColumn(int column, const char* heading, int format = LVCFMT_LEFT, int width = -1);
    win::BOOL DeleteColumn(int column);
    int GetColumnCount() const { return m_nColumns; }
    // cx -1 fits the contents, -2 the contents and the heading.
    win::BOOL SetColumnWidth(int column, int cx);
    int GetColumnWidth(int column) const;

    // Items. Indices count from 0; -1 (or FALSE) on failure.
    int InsertItem(int item, const char* text);
    win::BOOL DeleteItem(int item);
    win::BOOL DeleteAllItems();
    int GetItemCount() const { return topLevelItemCount(); }
    win::BOOL SetItemText(int item, int subItem, const char* text);
    std::string GetItemText(int item, int subItem) const;
    win::BOOL SetItemData(int item, win::DWORD_PTR data);
    win::DWORD_PTR GetItemData(int item) const;
    // LVIS_SELECTED, LVIS_FOCUSED and the check state image (item -1: all).
    win::BOOL SetItemState(int item, win::UINT state, win::UINT mask);
    win::UINT GetItemState(int item, win::UINT mask) const;
    // The next item after `start` (-1: from the first) with the LVNI_ flags.
    int GetNextItem(int start, int flags) const;
    win::UINT GetSelectedCount() const;
    win::BOOL SetCheck(int item, win::BOOL check = win::TRUE);
    win::BOOL GetCheck(int item) const;
    win::BOOL EnsureVisible(int item, win::BOOL partialOK);
    int GetTopIndex() const;
    int GetCountPerPage() const;
    win::DWORD SetExtendedStyle(win::DWORD exStyle);
    win::DWORD GetExtendedStyle() const { return m_dwExStyle; }
    // The items' text colour (enabled); black until set.
    win::COLORREF SetTextColor(win::COLORREF colour);
    win::COLORREF GetTextColor() const { return m_crText; }
    // The item under the mouse, -1 when none (tracked with LVS_EX_UNDERLINEHOT).
    int GetHotItem() const { return m_nHotItem; }
    // LVIR_BOUNDS in list client coordinates.
    win::BOOL GetItemRect(int item, win::RECT* rect, int code) const;
    int GetItemHeight() const { return m_nItemHeight; }

    // What the skinned bars use: the scroll position and limit of SB_HORZ or
    // SB_VERT (vertical in items, horizontal in pixels), the WM_VSCROLL and
    // WM_HSCROLL requests, and LVM_SCROLL (dy rounded to whole items).
    int GetScrollPos(int bar) const;
    int GetScrollLimit(int bar) const;
    void SendVScroll(int code);
    void SendHScroll(int code);
    win::BOOL Scroll(int dx, int dy);
    static constexpr int HSCROLL_LINE = 15;  // pixels of a horizontal line step

    CSkinHeaderCtrl* GetSkinHeader() const { return m_pHeader; }
    CSkinScrollBar* GetVerticalBar() const { return m_pVBar; }
    CSkinScrollBar* GetHorizontalBar() const { return m_pHBar; }
    CSkinCorner* GetCorner() const { return m_pCorner; }
    QWidget* GetLeftLine() const { return m_pLeftLine; }
    QWidget* GetBottomLine() const { return m_pBottomLine; }
    QWidget* GetRightLine() const { return m_pRightLine; }
    // The style given to Create, before it was adjusted.
    win::DWORD GetCreateStyle() const { return m_dwStyle; }

    // ShowWindow: the pieces follow.
    void setVisible(bool visible) override;

signals:
    void Notify(int id, int code);

protected:
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void ApplyVisibility();
    void HidePieces();
    void SyncBars();
    void UpdateItemHeight();
    void ApplyPalette();
    win::UINT StateOf(int item) const;
    void ReportStateChanges();
    void ResyncStates();
    void SendNotify(int code, tagNMLISTVIEW& record);
    template <typename Handler>
    void HandleInputQuietly(Handler&& handler);
    void NotifyClick(QMouseEvent* event, int code);
    QTreeWidgetItem* Item(int item) const;
    Qt::Alignment ColumnAlignment(int column) const;

    QPointer<CSkinCorner> m_pCorner;
    CSkinHeaderCtrl* m_pHeader = nullptr;
    QPointer<CSkinScrollBar> m_pHBar;
    QPointer<CSkinScrollBar> m_pVBar;
    QPointer<QWidget> m_pLeftLine, m_pBottomLine, m_pRightLine;
    win::DWORD m_dwStyle = 0;
    win::DWORD m_dwExStyle = 0;
    // vertical up, down, thumb, track; horizontal left, right, thumb, track;
    // header face, header divider, corner
    QImage m_imgParts[11];
    QFont m_fontOwn;
    int m_nLogHeight = 0;  // lfHeight of the list's font
    int m_nItemHeight = 16;
    int m_nColumns = 0;
    std::vector<int> m_vFormats;
    std::vector<win::UINT> m_vStates;  // last reported state of each item
    int m_nQuiet = 0;
    win::COLORREF m_crText = 0;
    int m_nHotItem = -1;
};
