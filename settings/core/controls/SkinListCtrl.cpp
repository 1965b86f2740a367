/*
 * Runs a report-style list view on top of QTreeWidget, keeping the Win32 list's item indexes,
 * state bits and notifications. Rows are top-level tree items; the scroll bars, corner and border
 * lines are siblings of the list, placed from its geometry and shown or hidden with it. Selection,
 * focus and check changes from the mouse, the keyboard or a call all end in ReportStateChanges,
 * which compares each row with the snapshot in m_vStates and notifies the window of the
 * differences. While m_nQuiet is above zero that comparison is put off, so code that adds or
 * removes rows raises it and then resyncs the snapshot.
 */
#include "SkinListCtrl.h"

#include "Gdi.h"
#include "SkinCorner.h"
#include "SkinDefs.h"
#include "SkinHeaderCtrl.h"
#include "SkinListLayout.h"
#include "SkinScrollBar.h"
#include "SkinWindowBase.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>

namespace {

// The caller's value for a row sits under its own role in column 0, apart from the text and the
// check mark.
const int kDataRole = Qt::UserRole + 1;

// The order is that of the parts array in Create, and each scroll bar's four pictures stand
// together so that one loop can test them from PART_VUP or PART_HLEFT on.
enum { PART_VUP, PART_VDOWN, PART_VTHUMB, PART_VTRACK, PART_HLEFT, PART_HRIGHT, PART_HTHUMB, PART_HTRACK,
       PART_HEADER_FACE, PART_HEADER_DIVIDER, PART_CORNER };

// Every row has the list's item height.
class CRowHeight : public QStyledItemDelegate {
public:
    // Holds the address of the list's item height, not a copy, so a height changed later counts at
    // the next layout without a new delegate.
    CRowHeight(QObject* parent, const int* height) : QStyledItemDelegate(parent), m_pHeight(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), *m_pHeight);
    }

private:
    const int* m_pHeight;
};

// The line is a child of the list's parent, so it is placed in the same coordinates as the list.
// Its size and visibility come later, from LayoutParts and ApplyVisibility.
QWidget* MakeLine(QWidget* parent)
{
    // A one-pixel static with a border: all border.
    auto* line = new QWidget(parent);
    SetDlgCtrlID(line, IDC_STATIC_PIECE);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Qt::black);
    line->setPalette(palette);
    // Without this the widget would not paint its Window colour and the line would stay invisible.
    line->setAutoFillBackground(true);
    return line;
}

} // namespace

CSkinListCtrl::CSkinListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets Qt measure one row and use that height for the rest, which holds because the delegate
    // gives every row the same height.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With per-item scrolling the vertical bar's value is the index of the top row; GetTopIndex,
    // SendVScroll and Scroll depend on that. The horizontal bar counts pixels, which GetItemRect
    // and drawRow subtract directly.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list shows no scroll bar of its own; the skinned bars drive it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setItemDelegate(new CRowHeight(this, &m_nItemHeight));
    // The tree keeps at least one column even when m_nColumns is 0, which is why many loops here
    // run to max(m_nColumns, 1).
    setColumnCount(1);
    headerItem()->setText(0, QString());

    // One user action can raise several of these signals. That does no harm: each leads to the
    // same comparison with the snapshot, and a change already reported is no longer a difference.
    connect(this, &QTreeWidget::itemChanged, this, [this] { ReportStateChanges(); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ReportStateChanges(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ReportStateChanges(); });
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        // Whatever moves the hidden bars, be it the keyboard, the wheel or a call, the skinned
        // bars follow from here.
        connect(bar, &QScrollBar::valueChanged, this, [this] { SyncBars(); });
        connect(bar, &QScrollBar::rangeChanged, this, [this] { SyncBars(); });
    }
}

CSkinListCtrl::~CSkinListCtrl()
{
    // The pieces live in the parent but belong to the list.
    delete m_pVBar.data();
    // These pointers turn null when the parent has already destroyed a piece, and deleting null
    // does nothing, so either order of destruction works.
    delete m_pHBar.data();
    delete m_pCorner.data();
    delete m_pLeftLine.data();
    delete m_pBottomLine.data();
    delete m_pRightLine.data();
}

// Turns the constructed widget into the finished control: style, parent and geometry first, then
// the pictures, the header, and last the pieces around the list. The caller's rect is overwritten
// with the adjusted one. Returns FALSE without a parent or rect, or when a header is wanted but
// one of its two pictures is missing.
win::BOOL CSkinListCtrl::Create(win::DWORD style, win::RECT* rect, QWidget* parent, win::UINT id, const QImage* skin,
                                const win::RECT* vUp, const win::RECT* vDown, const win::RECT* vThumb,
                                const win::RECT* vTrack, const win::RECT* hLeft, const win::RECT* hRight,
                                const win::RECT* hThumb, const win::RECT* hTrack, const win::RECT* headerFace,
                                const win::RECT* headerDivider, const win::RECT* corner)
{
    if (!parent || !rect)
        return win::FALSE;
    m_dwStyle = style;
    const skinlist::tagLISTCREATE adjusted = skinlist::AdjustCreate(style, *rect);
    *rect = adjusted.rc;

    // Reparenting hides a widget in Qt, so the list has to be shown again at the end when the
    // style asks for it.
    setParent(parent);
    SetDlgCtrlID(this, static_cast<int>(id));
    setGeometry(gdi::ToQRect(adjusted.rc));
    setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                             : QAbstractItemView::ExtendedSelection);
    const bool hasHeader = (style & LVS_NOCOLUMNHEADER) == 0;
    setHeaderHidden(!hasHeader);
    ApplyPalette();
    UpdateItemHeight();

    const win::RECT* parts[11] = {vUp,   vDown,  vThumb, vTrack,     hLeft,         hRight,
                                  hThumb, hTrack, headerFace, headerDivider, corner};
    // A part without a rectangle, or any part when there is no skin, leaves its image null; the
    // tests below then leave out whatever needs it. Header pictures are not cut for a list without
    // a header.
    for (int i = 0; i < 11; ++i) {
        const bool headerPart = i == PART_HEADER_FACE || i == PART_HEADER_DIVIDER;
        if (parts[i] && skin && (!headerPart || hasHeader))
            m_imgParts[i] = gdi::CopyPart(*skin, *parts[i]);
    }

    if (hasHeader) {
        m_pHeader = new CSkinHeaderCtrl(this);
        setHeader(m_pHeader);
        m_pHeader->setSectionsClickable((style & LVS_NOSORTHEADER) == 0);
        connect(m_pHeader, &QHeaderView::sectionClicked, this, [this](int column) {
            // A column click belongs to no row, so the item is -1 and only the column is filled
            // in.
            tagNMLISTVIEW record{-1, column, 0, 0, 0, win::POINT{0, 0}, 0};
            SendNotify(LVN_COLUMNCLICK, record);
        });
        // Leaves before any scroll bar, corner or border line is made, but still gives the list
        // the visibility its style asks for.
        if (m_imgParts[PART_HEADER_FACE].isNull() || m_imgParts[PART_HEADER_DIVIDER].isNull()) {
            setVisible((style & WS_VISIBLE) != 0);
            return win::FALSE;
        }
        m_pHeader->SetBitmaps(&m_imgParts[PART_HEADER_FACE], &m_imgParts[PART_HEADER_DIVIDER]);
        m_pHeader->SetFontInfo("Microsoft Sans Serif", 17);
        m_pHeader->setFont(font());
    }

    const win::RECT empty{};
    // A bar is built only when all four of its pictures exist; with one missing, its pointer stays
    // null and later code skips it.
    auto all = [this](int first) {
        for (int i = first; i < first + 4; ++i)
            if (m_imgParts[i].isNull())
                return false;
        return true;
    };
    if (all(PART_VUP)) {
        // Both bars start with an empty rectangle, and LayoutParts below gives them their place.
        m_pVBar = new CSkinScrollBar;
        m_pVBar->Create(WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOTIFY | 1, &empty, parent, this,
                        m_imgParts[PART_VUP], m_imgParts[PART_VDOWN], m_imgParts[PART_VTHUMB],
                        m_imgParts[PART_VTRACK]);
    }
    if (all(PART_HLEFT)) {
        m_pHBar = new CSkinScrollBar;
        m_pHBar->Create(WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOTIFY, &empty, parent, this, m_imgParts[PART_HLEFT],
                        m_imgParts[PART_HRIGHT], m_imgParts[PART_HTHUMB], m_imgParts[PART_HTRACK]);
    }
    if (!m_imgParts[PART_CORNER].isNull()) {
        auto* piece = new CSkinCorner;
        if (piece->Create(WS_CHILD | WS_GROUP | SS_NOTIFY, &empty, parent, this, &m_imgParts[PART_CORNER]))
            m_pCorner = piece;
        else
            delete piece;
    }
    m_pLeftLine = MakeLine(parent);
    m_pBottomLine = MakeLine(parent);
    m_pRightLine = MakeLine(parent);

    // The order matters: the pieces get their geometry first, so that none is shown at its empty
    // starting rectangle.
    LayoutParts();
    ApplyVisibility();
    if (style & WS_VISIBLE)
        show();
    return win::TRUE;
}

// Places every piece that exists around the list. The list's geometry is in its parent's
// coordinates and the pieces are children of that same parent, so the computed rectangles apply
// without conversion.
void CSkinListCtrl::LayoutParts()
{
    if (!parentWidget())
        return;
    const skinlist::tagLISTPIECES p = skinlist::LayoutPieces(gdi::FromQRect(geometry()));
    auto place = [](QWidget* w, const win::RECT& r) {
        if (w)
            w->setGeometry(gdi::ToQRect(r));
    };
    place(m_pVBar, p.rcVBar);
    place(m_pHBar, p.rcHBar);
    place(m_pCorner, p.rcCorner);
    place(m_pLeftLine, p.rcLeft);
    place(m_pBottomLine, p.rcBottom);
    place(m_pRightLine, p.rcRight);
    SyncBars();
}

// Which pieces appear depends on the style kept from Create. Pieces that were never made are
// passed over.
void CSkinListCtrl::ApplyVisibility()
{
    const skinlist::tagLISTSHOWN shown = skinlist::ShownPieces(m_dwStyle);
    auto show = [](QWidget* w, bool visible) {
        if (w)
            w->setVisible(visible);
    };
    show(m_pLeftLine, shown.bLeft);
    show(m_pBottomLine, shown.bBottom);
    show(m_pRightLine, shown.bRight);
    show(m_pHBar, shown.bHBar);
    show(m_pVBar, shown.bVBar);
    show(m_pCorner, shown.bCorner);
}

void CSkinListCtrl::HidePieces()
{
    for (QWidget* w : {static_cast<QWidget*>(m_pVBar.data()), static_cast<QWidget*>(m_pHBar.data()),
                       m_pLeftLine.data(), m_pBottomLine.data(), m_pRightLine.data(),
                       static_cast<QWidget*>(m_pCorner.data())})
        if (w)
            w->hide();
}

// Hiding the list does not hide its siblings, so they are switched here along with it. Until both
// bars exist, as during the early part of Create, only the list itself changes.
void CSkinListCtrl::setVisible(bool visible)
{
    QTreeWidget::setVisible(visible);
    if (!m_pVBar || !m_pHBar)
        return;
    if (visible)
        ApplyVisibility();
    else
        HidePieces();
}

// The pieces do not move with the list by themselves, so each move lays them out again.
void CSkinListCtrl::moveEvent(QMoveEvent* event)
{
    QTreeWidget::moveEvent(event);
    if (m_pVBar && m_pHBar && parentWidget())
        LayoutParts();
}

void CSkinListCtrl::SyncBars()
{
    if (m_pVBar)
        m_pVBar->SyncWithList();
    if (m_pHBar)
        m_pHBar->SyncWithList();
}

// Must run again whenever m_crText or the style changes, since the colours are copied into the
// palette. Disabled text stays grey whatever the text colour is.
void CSkinListCtrl::ApplyPalette()
{
    QPalette palette = this->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::AlternateBase, Qt::white);
        palette.setColor(group, QPalette::Text,
                         group == QPalette::Disabled ? QColor(128, 128, 128) : gdi::ToQColor(m_crText));
    }
    palette.setColor(QPalette::Active, QPalette::Highlight, gdi::ToQColor(gdi::GetSysColor(gdi::COLOR_HIGHLIGHT)));
    palette.setColor(QPalette::Active, QPalette::HighlightedText,
                     gdi::ToQColor(gdi::GetSysColor(gdi::COLOR_HIGHLIGHTTEXT)));
    // Without LVS_SHOWSELALWAYS the selection shows only while the list has
    // the focus.
    const bool always = (m_dwStyle & LVS_SHOWSELALWAYS) != 0;
    // A white highlight on the white base makes the selection vanish when the list is inactive,
    // and the black text set next keeps those rows readable on either background.
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     always ? gdi::ToQColor(gdi::GetSysColor(gdi::COLOR_BTNFACE)) : QColor(Qt::white));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    setPalette(palette);
}

void CSkinListCtrl::UpdateItemHeight()
{
    // An owner-drawn list measures its items by the font's height; others
    // fit the text with a little room.
    if ((m_dwStyle & LVS_OWNERDRAWFIXED) && m_nLogHeight != 0)
        m_nItemHeight = std::abs(m_nLogHeight);
    else
        m_nItemHeight = QFontMetrics(font()).height() + 4;
    // At least 1, because the height is used as a divisor when scrolling and when counting rows
    // per page.
    m_nItemHeight = std::max(m_nItemHeight, 1);
    scheduleDelayedItemsLayout();
    // Runs the scheduled layout at once, so that row rectangles and scroll ranges already fit the
    // new height when this returns.
    executeDelayedItemsLayout();
    updateGeometries();
}

void CSkinListCtrl::SetFont(const QFont* font, win::BOOL redraw)
{
    if (!font)
        return;
    setFont(*font);
    // Kept in LOGFONT form, where a negative height means character height. A 13 pixel font gives
    // -13, and so 13 pixel rows in an owner-drawn list. A font sized in points reports no pixel
    // size, so its ascent is used instead.
    m_nLogHeight = font->pixelSize() > 0 ? -font->pixelSize() : -QFontMetrics(*font).ascent();
    if (m_pHeader)
        m_pHeader->setFont(*font);
    UpdateItemHeight();
    if (redraw)
        viewport()->update();
}

void CSkinListCtrl::SetLogFont(const win::LOGFONTA* lf, win::BOOL redraw)
{
    if (!lf)
        return;
    m_fontOwn = gdi::FontFromLogFont(*lf);
    SetFont(&m_fontOwn, redraw);
    // SetFont has just stored a height derived from the QFont; the caller's own lfHeight replaces
    // it, and the row height must then be worked out a second time.
    m_nLogHeight = lf->lfHeight;
    UpdateItemHeight();
}

// The common bounds check for row indexes: any index outside the list gives null, which the
// callers turn into their own failure value.
QTreeWidgetItem* CSkinListCtrl::Item(int item) const
{
    if (item < 0 || item >= topLevelItemCount())
        return nullptr;
    return topLevelItem(item);
}

Qt::Alignment CSkinListCtrl::ColumnAlignment(int column) const
{
    // The low two bits of the format hold the justification. A column without a stored format, or
    // with any other value in those bits, is left aligned.
    const int format = column >= 0 && column < static_cast<int>(m_vFormats.size())
                           ? m_vFormats[static_cast<std::size_t>(column)]
                           : LVCFMT_LEFT;
    Qt::Alignment align = Qt::AlignVCenter;
    switch (format & 3) {
    case LVCFMT_RIGHT: align |= Qt::AlignRight; break;
    case LVCFMT_CENTER: align |= Qt::AlignHCenter; break;
    default: align |= Qt::AlignLeft; break;
    }
    return align;
}

// Inserts a column and returns its index, or -1 for a negative one; an index past the end appends.
// Qt adds the new column at the right edge, so texts, formats and widths are shifted by hand. Only
// texts move between columns: a row's check mark and data are kept in column 0 and stay there.
int CSkinListCtrl::InsertColumn(int column, const char* heading, int format, int width)
{
    if (column < 0)
        return -1;
    const int at = std::min(column, m_nColumns);
    ++m_nColumns;
    setColumnCount(m_nColumns);
    m_vFormats.insert(m_vFormats.begin() + at, format);
    QTreeWidgetItem* head = headerItem();
    std::vector<int> widths;
    // Widths are read before anything is set, because they belong to positions and not to
    // headings. With widths 50 and 80, a 30 wide column inserted at 1 gives 50, 30, 80.
    for (int c = 0; c < m_nColumns - 1; ++c)
        widths.push_back(columnWidth(c));
    // Move the later columns' texts one place on.
    for (int c = m_nColumns - 1; c > at; --c) {
        head->setText(c, head->text(c - 1));
        for (int i = 0; i < topLevelItemCount(); ++i)
            topLevelItem(i)->setText(c, topLevelItem(i)->text(c - 1));
    }
    head->setText(at, gdi::FromAnsi(heading));
    for (int i = 0; i < topLevelItemCount(); ++i) {
        topLevelItem(i)->setText(at, QString());
        // The formats have moved with their columns, so every cell is aligned anew and not just
        // those of the new column.
        for (int c = 0; c < m_nColumns; ++c)
            topLevelItem(i)->setTextAlignment(c, ColumnAlignment(c));
    }
    // A negative width asks for one that fits the heading, with 16 pixels to spare.
    widths.insert(widths.begin() + at,
                  width >= 0 ? width : QFontMetrics(font()).horizontalAdvance(gdi::FromAnsi(heading)) + 16);
    if (m_nColumns == 1)
        widths.resize(1);
    for (int c = 0; c < m_nColumns; ++c)
        setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
    return at;
}

win::BOOL CSkinListCtrl::DeleteColumn(int column)
{
    if (column < 0 || column >= m_nColumns)
        return win::FALSE;
    QTreeWidgetItem* head = headerItem();
    std::vector<int> widths;
    for (int c = 0; c < m_nColumns; ++c)
        widths.push_back(columnWidth(c));
    // Copies leftwards from the removed column on; the last column is then a duplicate, and
    // lowering the column count drops it. Going upwards ensures that each text is read before it
    // is overwritten.
    for (int c = column; c < m_nColumns - 1; ++c) {
        head->setText(c, head->text(c + 1));
        for (int i = 0; i < topLevelItemCount(); ++i)
            topLevelItem(i)->setText(c, topLevelItem(i)->text(c + 1));
    }
    widths.erase(widths.begin() + column);
    m_vFormats.erase(m_vFormats.begin() + column);
    --m_nColumns;
    // The tree is left with one column after the last is deleted, so its heading is emptied to
    // look like a list without columns.
    setColumnCount(std::max(m_nColumns, 1));
    if (m_nColumns == 0)
        head->setText(0, QString());
    for (int c = 0; c < m_nColumns; ++c)
        setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
    return win::TRUE;
}

win::BOOL CSkinListCtrl::SetColumnWidth(int column, int cx)
{
    if (column < 0 || column >= m_nColumns)
        return win::FALSE;
    // The two special widths of the list view: -1 fits the contents, and -2 also makes sure that
    // the heading fits with 16 pixels to spare. Any other negative width becomes 0.
    if (cx == -1 || cx == -2) {
        resizeColumnToContents(column);
        if (cx == -2)
            setColumnWidth(column, std::max(columnWidth(column), QFontMetrics(font()).horizontalAdvance(
                                                                      headerItem()->text(column)) + 16));
        return win::TRUE;
    }
    setColumnWidth(column, std::max(cx, 0));
    return win::TRUE;
}

int CSkinListCtrl::GetColumnWidth(int column) const
{
    if (column < 0 || column >= m_nColumns)
        return 0;
    return columnWidth(column);
}

// Builds the Win32 state bits from what Qt holds at this moment. The state image is 2 for a
// checked row and 1 for an unchecked one, and is left at 0 when the list has no check boxes.
win::UINT CSkinListCtrl::StateOf(int item) const
{
    QTreeWidgetItem* it = Item(item);
    if (!it)
        return 0;
    win::UINT state = 0;
    if (it->isSelected())
        state |= LVIS_SELECTED;
    if (currentItem() == it)
        state |= LVIS_FOCUSED;
    if (m_dwExStyle & LVS_EX_CHECKBOXES)
        state |= INDEXTOSTATEIMAGEMASK(it->checkState(0) == Qt::Checked ? 2 : 1);
    return state;
}

// Takes the current state as already reported. It must follow every insertion or removal, since
// the snapshot goes by index and the rows behind the change have moved.
void CSkinListCtrl::ResyncStates()
{
    m_vStates.assign(static_cast<std::size_t>(topLevelItemCount()), 0);
    for (int i = 0; i < topLevelItemCount(); ++i)
        m_vStates[static_cast<std::size_t>(i)] = StateOf(i);
}

void CSkinListCtrl::ReportStateChanges()
{
    if (m_nQuiet > 0)
        return;
    const int n = topLevelItemCount();
    // A different row count means the indexes no longer match, so comparing would report false
    // changes; the snapshot is renewed without any notice.
    if (static_cast<int>(m_vStates.size()) != n) {
        ResyncStates();
        return;
    }
    std::vector<std::pair<int, win::UINT>> changes;
    for (int i = 0; i < n; ++i) {
        const win::UINT now = StateOf(i);
        if (now != m_vStates[static_cast<std::size_t>(i)])
            changes.emplace_back(i, now);
    }
    // Items that lose their selection are reported before those that gain it.
    std::stable_sort(changes.begin(), changes.end(), [this](const auto& a, const auto& b) {
        // When the selection moves from row 5 to row 2, the scan collects 2 and then 5. Only row 5
        // had the bit and lost it, so it goes first; the stable sort leaves all other rows in
        // index order.
        const bool lostA = (m_vStates[static_cast<std::size_t>(a.first)] & ~a.second & LVIS_SELECTED) != 0;
        const bool lostB = (m_vStates[static_cast<std::size_t>(b.first)] & ~b.second & LVIS_SELECTED) != 0;
        return lostA && !lostB;
    });
    QPointer<CSkinListCtrl> self(this);
    for (const auto& [i, now] : changes) {
        // The window's handler may delete rows or the list itself, so both are checked before each
        // report.
        if (!self || i >= static_cast<int>(m_vStates.size()))
            return;
        const win::UINT old = m_vStates[static_cast<std::size_t>(i)];
        // Stored before the notice goes out, so that a handler which changes the list, and so
        // comes back in here, does not report this change again.
        m_vStates[static_cast<std::size_t>(i)] = now;
        tagNMLISTVIEW record{i, 0, now, old, LVIF_STATE, win::POINT{-1, -1},
                             static_cast<win::LPARAM>(GetItemData(i))};
        SendNotify(LVN_ITEMCHANGED, record);
    }
}

// The Qt signal carries only the id and code, while the window's OnNotify also gets the record.
// The record lives on the caller's stack, so its address is good only during the call. A slot may
// destroy the list, hence the check between the two.
void CSkinListCtrl::SendNotify(int code, tagNMLISTVIEW& record)
{
    const int id = GetDlgCtrlID(this);
    QPointer<CSkinListCtrl> self(this);
    emit Notify(id, code);
    if (!self)
        return;
    if (CSkinWindowBase* window = CSkinWindowBase::ParentOf(this))
        window->OnNotify(id, code, &record);
}

int CSkinListCtrl::InsertItem(int item, const char* text)
{
    if (item < 0)
        return -1;
    // An index past the end appends: 10 in a list of three rows gives row 3, and that is the index
    // returned.
    const int at = std::min(item, topLevelItemCount());
    auto* it = new QTreeWidgetItem;
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                 ((m_dwExStyle & LVS_EX_CHECKBOXES) ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
    it->setText(0, gdi::FromAnsi(text));
    for (int c = 0; c < std::max(m_nColumns, 1); ++c)
        it->setTextAlignment(c, ColumnAlignment(c));
    if (m_dwExStyle & LVS_EX_CHECKBOXES)
        it->setCheckState(0, Qt::Unchecked);
    // The new row may become current or shift others; the quiet count and the resync keep that
    // from being reported as state changes.
    ++m_nQuiet;
    insertTopLevelItem(at, it);
    --m_nQuiet;
    ResyncStates();
    return at;
}

win::BOOL CSkinListCtrl::DeleteItem(int item)
{
    QTreeWidgetItem* it = Item(item);
    if (!it)
        return win::FALSE;
    ++m_nQuiet;
    // Deleting a tree item also takes it out of its tree. Qt may choose another current row while
    // doing so, and that is not reported either.
    delete it;
    --m_nQuiet;
    ResyncStates();
    return win::TRUE;
}

win::BOOL CSkinListCtrl::DeleteAllItems()
{
    ++m_nQuiet;
    clear();
    --m_nQuiet;
    ResyncStates();
    return win::TRUE;
}

win::BOOL CSkinListCtrl::SetItemText(int item, int subItem, const char* text)
{
    QTreeWidgetItem* it = Item(item);
    if (!it || subItem < 0 || subItem >= std::max(m_nColumns, 1))
        return win::FALSE;
    it->setText(subItem, gdi::FromAnsi(text));
    return win::TRUE;
}

std::string CSkinListCtrl::GetItemText(int item, int subItem) const
{
    QTreeWidgetItem* it = Item(item);
    if (!it || subItem < 0 || subItem >= std::max(m_nColumns, 1))
        return std::string();
    return gdi::ToAnsi(it->text(subItem));
}

win::BOOL CSkinListCtrl::SetItemData(int item, win::DWORD_PTR data)
{
    QTreeWidgetItem* it = Item(item);
    if (!it)
        return win::FALSE;
    // Storing data raises itemChanged, though no state bit depends on it.
    ++m_nQuiet;
    it->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    --m_nQuiet;
    return win::TRUE;
}

win::DWORD_PTR CSkinListCtrl::GetItemData(int item) const
{
    QTreeWidgetItem* it = Item(item);
    return it ? static_cast<win::DWORD_PTR>(it->data(0, kDataRole).toULongLong()) : 0;
}

// Changes only the bits named in mask. Item -1 means every row; on an empty list that touches
// nothing and still returns TRUE.
win::BOOL CSkinListCtrl::SetItemState(int item, win::UINT state, win::UINT mask)
{
    if (item < -1 || item >= topLevelItemCount())
        return win::FALSE;
    // One report for everything this call changes, as the list view sends.
    ++m_nQuiet;
    const int first = item < 0 ? 0 : item;
    const int last = item < 0 ? topLevelItemCount() - 1 : item;
    for (int i = first; i <= last; ++i) {
        QTreeWidgetItem* it = topLevelItem(i);
        if (mask & LVIS_SELECTED)
            it->setSelected((state & LVIS_SELECTED) != 0);
        // NoUpdate moves the focus without touching the selection, so the two bits stay
        // independent. Applied to all rows, setting the focus leaves it on the last one.
        if (mask & LVIS_FOCUSED) {
            if (state & LVIS_FOCUSED)
                selectionModel()->setCurrentIndex(indexFromItem(it), QItemSelectionModel::NoUpdate);
            else if (currentItem() == it)
                selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        // State image 2 checks the row and any other value clears it. Without the check box style
        // this part of the mask is ignored.
        if ((mask & LVIS_STATEIMAGEMASK) && (m_dwExStyle & LVS_EX_CHECKBOXES))
            it->setCheckState(0, (state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2) ? Qt::Checked
                                                                                          : Qt::Unchecked);
    }
    --m_nQuiet;
    // Does nothing if an outer caller still holds the quiet count; that caller reports once it is
    // done.
    ReportStateChanges();
    return win::TRUE;
}

win::UINT CSkinListCtrl::GetItemState(int item, win::UINT mask) const
{
    return StateOf(item) & mask;
}

// The search starts after start, so -1 begins at row 0 and passing back each result walks through
// all matches. Both flags must hold when both are given, and with neither the next row is
// returned.
int CSkinListCtrl::GetNextItem(int start, int flags) const
{
    for (int i = std::max(start + 1, 0); i < topLevelItemCount(); ++i) {
        const win::UINT state = StateOf(i);
        if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED))
            continue;
        if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED))
            continue;
        return i;
    }
    return -1;
}

win::UINT CSkinListCtrl::GetSelectedCount() const
{
    win::UINT n = 0;
    for (int i = 0; i < topLevelItemCount(); ++i)
        n += topLevelItem(i)->isSelected() ? 1 : 0;
    return n;
}

win::BOOL CSkinListCtrl::SetCheck(int item, win::BOOL check)
{
    // As in SetItemState, item -1 sets or clears every row.
    return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
}

win::BOOL CSkinListCtrl::GetCheck(int item) const
{
    QTreeWidgetItem* it = Item(item);
    return it && (m_dwExStyle & LVS_EX_CHECKBOXES) && it->checkState(0) == Qt::Checked ? win::TRUE : win::FALSE;
}

win::BOOL CSkinListCtrl::EnsureVisible(int item, win::BOOL)
{
    QTreeWidgetItem* it = Item(item);
    if (!it)
        return win::FALSE;
    scrollToItem(it, QAbstractItemView::EnsureVisible);
    return win::TRUE;
}

int CSkinListCtrl::GetTopIndex() const
{
    return topLevelItemCount() > 0 ? verticalScrollBar()->value() : 0;
}

// Counts whole rows only: a viewport 130 pixels high with 17 pixel rows gives 7. It can be 0 in a
// very low list.
int CSkinListCtrl::GetCountPerPage() const
{
    return std::max(0, viewport()->height() / std::max(m_nItemHeight, 1));
}

win::COLORREF CSkinListCtrl::SetTextColor(win::COLORREF colour)
{
    const win::COLORREF old = m_crText;
    m_crText = colour;
    ApplyPalette();
    viewport()->update();
    return old;
}

win::DWORD CSkinListCtrl::SetExtendedStyle(win::DWORD exStyle)
{
    const win::DWORD old = m_dwExStyle;
    m_dwExStyle = exStyle;
    // The hot item is followed only while it is underlined.
    setMouseTracking((exStyle & LVS_EX_UNDERLINEHOT) != 0);
    // The viewport is the widget that receives the mouse moves, so it needs tracking as well.
    viewport()->setMouseTracking((exStyle & LVS_EX_UNDERLINEHOT) != 0);
    if (!(exStyle & LVS_EX_UNDERLINEHOT))
        m_nHotItem = -1;
    viewport()->update();
    // Rows are touched only when the check box bit itself changes, so marks survive changes to
    // other styles. Switched on, all boxes start unchecked; switched off, the check value is
    // removed, since Qt draws a box for as long as one is stored.
    if ((old ^ exStyle) & LVS_EX_CHECKBOXES) {
        ++m_nQuiet;
        for (int i = 0; i < topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = topLevelItem(i);
            if (exStyle & LVS_EX_CHECKBOXES) {
                it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
                it->setCheckState(0, Qt::Unchecked);
            } else {
                it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
                it->setData(0, Qt::CheckStateRole, QVariant());
            }
        }
        --m_nQuiet;
        ResyncStates();
    }
    viewport()->update();
    return old;
}

// Gives the whole row in the list's own coordinates, not the viewport's. With columns of 100 and
// 60 scrolled by 30, the row starts at -30 and is 160 wide before the viewport's offset, such as
// the header's height, is added.
win::BOOL CSkinListCtrl::GetItemRect(int item, win::RECT* rect, int) const
{
    QTreeWidgetItem* it = Item(item);
    if (!it || !rect)
        return win::FALSE;
    QRect r = visualItemRect(it);
    r.setLeft(-horizontalScrollBar()->value());
    int width = 0;
    for (int c = 0; c < std::max(m_nColumns, 1); ++c)
        width += columnWidth(c);
    r.setWidth(width);
    *rect = gdi::FromQRect(r.translated(viewport()->geometry().topLeft()));
    return win::TRUE;
}

int CSkinListCtrl::GetScrollPos(int bar) const
{
    return bar == SB_VERT ? verticalScrollBar()->value() : horizontalScrollBar()->value();
}

int CSkinListCtrl::GetScrollLimit(int bar) const
{
    return bar == SB_VERT ? verticalScrollBar()->maximum() : horizontalScrollBar()->maximum();
}

void CSkinListCtrl::SendVScroll(int code)
{
    QScrollBar* bar = verticalScrollBar();
    // At least one row, so that paging still moves a list too low to show a full row. QScrollBar
    // limits the values set below to its range.
    const int page = std::max(GetCountPerPage(), 1);
    switch (code) {
    case SB_LINEUP: bar->setValue(bar->value() - 1); break;
    case SB_LINEDOWN: bar->setValue(bar->value() + 1); break;
    case SB_PAGEUP: bar->setValue(bar->value() - page); break;
    case SB_PAGEDOWN: bar->setValue(bar->value() + page); break;
    case SB_TOP: bar->setValue(bar->minimum()); break;
    case SB_BOTTOM: bar->setValue(bar->maximum()); break;
    default: break;
    }
}

void CSkinListCtrl::SendHScroll(int code)
{
    QScrollBar* bar = horizontalScrollBar();
    switch (code) {
    case SB_LINELEFT: bar->setValue(bar->value() - HSCROLL_LINE); break;
    case SB_LINERIGHT: bar->setValue(bar->value() + HSCROLL_LINE); break;
    case SB_PAGELEFT: bar->setValue(bar->value() - viewport()->width()); break;
    case SB_PAGERIGHT: bar->setValue(bar->value() + viewport()->width()); break;
    case SB_TOP: bar->setValue(bar->minimum()); break;
    case SB_BOTTOM: bar->setValue(bar->maximum()); break;
    default: break;
    }
}

win::BOOL CSkinListCtrl::Scroll(int dx, int dy)
{
    if (dx)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    if (dy) {
        // A report list scrolls by whole items: the distance is rounded to
        // the nearest item.
        const int h = std::max(m_nItemHeight, 1);
        // With 20 pixel rows, 29 gives 39 / 20 = 1 row and 30 gives 40 / 20 = 2. Negative
        // distances are rounded as positive ones and then negated, so -30 gives -2.
        const int lines = dy >= 0 ? (dy + h / 2) / h : -((-dy + h / 2) / h);
        verticalScrollBar()->setValue(verticalScrollBar()->value() + lines);
    }
    return win::TRUE;
}

// A click or a key moves the focus and the selection in several steps; the
// window hears of them once they are done, old item first.
template <typename Handler>
void CSkinListCtrl::HandleInputQuietly(Handler&& handler)
{
    QPointer<CSkinListCtrl> self(this);
    ++m_nQuiet;
    handler();
    // The handler may lead to the list's destruction, after which the count may not be touched.
    if (!self)
        return;
    // Must come before the report, which returns at once while the count is above zero.
    --m_nQuiet;
    ReportStateChanges();
}

void CSkinListCtrl::mousePressEvent(QMouseEvent* event)
{
    HandleInputQuietly([&] { QTreeWidget::mousePressEvent(event); });
}

void CSkinListCtrl::keyPressEvent(QKeyEvent* event)
{
    HandleInputQuietly([&] { QTreeWidget::keyPressEvent(event); });
}

// Tells the window of a left click or double click, after the list has
// handled it.
void CSkinListCtrl::NotifyClick(QMouseEvent* event, int code)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // A click beside the rows is still reported, with item -1, column 0 and data 0.
    const int item = index.isValid() ? indexOfTopLevelItem(itemFromIndex(index)) : -1;
    // The event's position is relative to the viewport; the record carries it relative to the
    // list, header included.
    const QPoint client = at + viewport()->geometry().topLeft();
    tagNMLISTVIEW record{item, index.isValid() ? index.column() : 0, 0, 0, 0, win::POINT{client.x(), client.y()},
                         static_cast<win::LPARAM>(GetItemData(item))};
    SendNotify(code, record);
}

void CSkinListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    QPointer<CSkinListCtrl> self(this);
    QTreeWidget::mouseReleaseEvent(event);
    if (self)
        NotifyClick(event, NM_CLICK);
}

void CSkinListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPointer<CSkinListCtrl> self(this);
    QTreeWidget::mouseDoubleClickEvent(event);
    if (self)
        NotifyClick(event, NM_DBLCLK);
}

void CSkinListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    QTreeWidget::mouseMoveEvent(event);
    if (!(m_dwExStyle & LVS_EX_UNDERLINEHOT))
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    const int hot = index.isValid() ? indexOfTopLevelItem(itemFromIndex(index)) : -1;
    // Repaints only when the pointer reaches another row, not on every move.
    if (hot != m_nHotItem) {
        m_nHotItem = hot;
        viewport()->update();
    }
}

bool CSkinListCtrl::viewportEvent(QEvent* event)
{
    // No move event arrives once the pointer has left, so the underline is cleared here.
    if (event->type() == QEvent::Leave && m_nHotItem != -1) {
        m_nHotItem = -1;
        viewport()->update();
    }
    if (event->type() == QEvent::ToolTip && (m_dwExStyle & LVS_EX_INFOTIP)) {
        // The tip shows an item's text whole when its column cuts it.
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString text = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
        const QRect cell = visualRect(index);
        // The 6 pixels allow for the margins around the text in its cell. A text that fits hides
        // any tip still showing.
        if (!text.isEmpty() && QFontMetrics(font()).horizontalAdvance(text) + 6 > cell.width())
            QToolTip::showText(help->globalPos(), text, viewport(), cell);
        else
            QToolTip::hideText();
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

void CSkinListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if ((m_dwExStyle & LVS_EX_UNDERLINEHOT) && m_nHotItem >= 0 &&
        indexOfTopLevelItem(itemFromIndex(index)) == m_nHotItem) {
        // The option is const and shared by the row's painting, so the underline goes into a copy.
        QStyleOptionViewItem hot(option);
        hot.font.setUnderline(true);
        QTreeWidget::drawRow(painter, hot, index);
    } else {
        QTreeWidget::drawRow(painter, option, index);
    }
    if (!(m_dwExStyle & LVS_EX_GRIDLINES))
        return;
    painter->save();
    painter->setPen(gdi::ToQColor(gdi::GetSysColor(gdi::COLOR_BTNFACE)));
    const QRect r = option.rect;
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    // Follows the column edges in viewport coordinates: columns of 100 and 60 scrolled by 30 put
    // lines at x 69 and 129, the last pixel of each column.
    int x = -horizontalScrollBar()->value();
    for (int c = 0; c < std::max(m_nColumns, 1); ++c) {
        x += columnWidth(c);
        painter->drawLine(x - 1, r.top(), x - 1, r.bottom());
    }
    painter->restore();
}
