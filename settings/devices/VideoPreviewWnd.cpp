/*
 * Takes pictures from other threads, keeps the newest one with the overlay state under one lock,
 * and draws both on the GUI thread. A picture given to SetPicture goes either through the display
 * library, which hands it back to Present, or straight to TakePicture; PresentPlaced feeds
 * TakePicture too. Each route ends in a queued update, and paintEvent then copies the state it
 * needs and draws after letting the lock go. Mouse drags change the same zone and mask regions
 * that SetZones and SetMasks fill, so what was drawn by hand is read back through GetZones and
 * GetMasks. Create has to succeed first: until then pictures, colours, the logo mode and captions
 * are ignored.
 */
#include "VideoPreviewWnd.h"

#include "DisplayDriver.h"
#include "FrameCheck.h"
#include "Gdi.h"
#include "MotionDetector.h"
#include "SkinMessageBox.h"
#include "SkinWindowBase.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <cstring>

Q_LOGGING_CATEGORY(lcPreview, "ostrel.preview", QtInfoMsg)

namespace {

constexpr win::COLORREF kMaskColour = win::RGB(166, 245, 107);
// Both limits are tested with "greater than" before a drag starts: at exactly 40 zone rectangles
// or 4 masks one more drag is still accepted, and at 41 or 5 the press is refused.
constexpr int kMaxZonesToStart = 40;
constexpr int kMaxMasksToStart = 4;

// Joins the rectangles into one path, so that the pen and the hatch follow the outline of their
// union instead of each band's own box.
QPainterPath PathOf(const std::vector<win::RECT>& rects)
{
    QPainterPath path;
    for (const win::RECT& r : rects)
        path.addRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top));
    return path.simplified();
}

// A drag up or to the left leaves right below left or bottom below top; {50, 40, 10, 20} becomes
// {10, 20, 50, 40}.
win::RECT Normalised(const win::RECT& r)
{
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

} // namespace

CVideoPreviewWnd::CVideoPreviewWnd(QWidget* parent) : QWidget(parent)
{
    // Qt does not erase the background before a paint, so a pixel that paintEvent leaves alone
    // keeps what it showed before.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CVideoPreviewWnd::~CVideoPreviewWnd()
{
    if (m_pDisplay) {
        // The callback is taken away before the close, because its context is this window's
        // address and must not be used once the window is gone.
        m_pDisplay->AttachSurface(m_nHandle, m_nDrawKind, nullptr, nullptr);
        m_pDisplay->Close();
    }
}

// Starts at (1, 1) to step over the border. A 100 by 80 window whose corner is at (200, 300) on
// the screen gives {201, 301, 299, 379}.
win::RECT CVideoPreviewWnd::ScreenClientRect() const
{
    const QPoint origin = mapToGlobal(QPoint(1, 1));
    const win::RECT client = ClientRect();
    return {origin.x(), origin.y(), origin.x() + client.right, origin.y() + client.bottom};
}

// The library shows the window's pictures by a 32-bit number of its own.
bool CVideoPreviewWnd::OpenDisplay(int drawKind, int overlayUpdate)
{
    // Shared by all preview windows and atomic, so each one that opens the library takes a
    // different number.
    static std::atomic<std::uint32_t> s_nextHandle{0x1000};
    if (m_pDisplay)
        return true;
    // Held locally until it is fully set up. When loading fails m_pDisplay stays null, and
    // SetPicture drops pictures of draw kinds 1 and 2.
    auto display = std::make_unique<CDisplayDriver>();
    if (!display->Load()) {
        qCWarning(lcPreview, "the display library could not be loaded: the preview of draw kind %d stays hidden",
                  drawKind);
        return false;
    }
    m_nHandle = s_nextHandle++;
    display->AttachSurface(m_nHandle, drawKind, &CVideoPreviewWnd::Present, this);
    display->Open(DisplayOpenBytes(m_nHandle, m_nChannels, overlayUpdate, m_nVideoSort));
    display->SetSplite(1);
    const win::RECT screen = ScreenClientRect();
    display->Update(&screen);
    m_pDisplay = std::move(display);
    return true;
}

// Called by the display library with the window that OpenDisplay passed as context. It does not
// raise llGiven, since SetPicture has already counted the picture before rendering it.
void CVideoPreviewWnd::Present(void* context, const std::uint32_t* rgb, int width, int height)
{
    auto* self = static_cast<CVideoPreviewWnd*>(context);
    QImage image(reinterpret_cast<const uchar*>(rgb), width, height, width * 4, QImage::Format_RGB32);
    {
        std::lock_guard guard(self->m_lock);
        if (self->m_bUnpainted)
            ++self->m_counts.llReplaced;
        // The image above only wraps the library's pixels, so a deep copy is needed to keep them
        // after this call returns.
        self->m_picture = image.copy();
        self->m_bUnpainted = true;
    }
    self->Repaint();
}

// A file-source camera's picture, drawn by the web-camera library on its
// thread at the place it was given.
void CVideoPreviewWnd::PresentPlaced(tagTRELLAN_SURFACE* surface, const std::uint32_t* rgb, int width, int height,
                                     int left, int top)
{
    // The cast works because the surface is the first member of tagWEBSURFACE, so both have the
    // same address and the owner can be read behind it.
    auto* self = reinterpret_cast<tagWEBSURFACE*>(surface)->pOwner;
    if (!rgb || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return;
    QImage image(reinterpret_cast<const uchar*>(rgb), width, height, width * 4, QImage::Format_RGB32);
    self->TakePicture(image.copy(), QRect(left, top, width, height));
}

// The common end for pictures that do not come through Present. It takes over an image that
// already owns its pixels, so the lock is held only for a move and a few assignments. An empty
// `placed` means the whole client area.
void CVideoPreviewWnd::TakePicture(QImage picture, const QRect& placed)
{
    {
        std::lock_guard guard(m_lock);
        // The picture before this one was never painted. Three pictures given before a single
        // paint end as 3 given, 2 replaced and 1 painted.
        if (m_bUnpainted)
            ++m_counts.llReplaced;
        ++m_counts.llGiven;
        m_picture = std::move(picture);
        m_rcPlaced = placed;
        m_bUnpainted = true;
        m_nPaintMode = MODE_PICTURE;
        m_strCaption.clear();
    }
    Repaint();
}

CVideoPreviewWnd::tagPAINTCOUNTS CVideoPreviewWnd::GetPaintCounts() const
{
    std::lock_guard guard(m_lock);
    return m_counts;
}

// The display library is told the client area in screen coordinates, so the rectangle has to be
// sent again after a move.
void CVideoPreviewWnd::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_pDisplay) {
        const win::RECT screen = ScreenClientRect();
        m_pDisplay->Update(&screen);
    }
}

// The two unnamed parameters are ignored. The window is left hidden for the caller to show, and a
// logo that cannot be loaded is only logged. The logo and the three overlay colours are read by
// paintEvent without the lock, so they should change only here, on the GUI thread.
win::BOOL CVideoPreviewWnd::Create(const win::RECT& rect, QWidget* parent, int id, int channels, int drawKind,
                                   int videoSort, int overlayUpdate, int, const char* logoPath, win::COLORREF zoneOutline,
                                   win::COLORREF zoneFill, win::COLORREF cells, win::COLORREF)
{
    if (parent)
        setParent(parent);
    setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    SetDlgCtrlID(this, id);
    hide();
    // The channel count and video sort must be stored before OpenDisplay, which passes them to the
    // library.
    m_nChannels = channels;
    m_nVideoSort = videoSort;
    m_crZoneOutline = zoneOutline;
    m_crZoneFill = zoneFill;
    m_crCells = cells;
    if (logoPath && *logoPath && !m_logo.load(QString::fromUtf8(logoPath)))
        qCInfo(lcPreview, "the preview's logo %s could not be loaded", logoPath);
    m_nDrawKind = drawKind;
    if ((drawKind == 1 || drawKind == 2) && !OpenDisplay(drawKind, overlayUpdate))
        return win::FALSE;
    // Set last, so a window whose display library failed to open keeps ignoring pictures, colours
    // and captions.
    m_bCreated = true;
    return win::TRUE;
}

// QWidget::update may be called only on the GUI thread, while the setters run on others. The
// queued call moves it there, and Qt can merge several updates into one paint.
void CVideoPreviewWnd::Repaint()
{
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

// The sign of the height gives the row order: positive means the bottom row comes first, negative
// means the top row does. The row count is its absolute value in both cases.
void CVideoPreviewWnd::SetPicture(int width, int height, const win::BYTE* picture, int size, int drawKind)
{
    if (!m_bCreated || !picture)
        return;
    // Checked again here: the window never reads beyond what it was given.
    const tagFRAMEINFO frame{0, width, height, size, drawKind};
    if (CheckFrame(frame, 1, size) != EFrameFault::None)
        return;
    if (drawKind == 1 || drawKind == 2) {
        if (!m_pDisplay)
            return;
        {
            // The mode is switched and the caption cleared here because Present stores only the
            // picture.
            std::lock_guard guard(m_lock);
            m_nPaintMode = MODE_PICTURE;
            m_strCaption.clear();
        }
        {
            std::lock_guard guard(m_lock);
            ++m_counts.llGiven;
            // Forgets the place of an earlier placed picture; otherwise the one that Present
            // stores would be drawn there instead of over the client area.
            m_rcPlaced = QRect();
        }
        // Must be called without m_lock: Present takes the same lock, and a std::mutex locked
        // twice by one thread would deadlock.
        m_pDisplay->Render(0, width, height < 0 ? -height : height, picture);  // presents at once
        return;
    }
    const int rows = height < 0 ? -height : height;
    // Rows are read as packed, three bytes a pixel with no padding: a width of 352 means 1056
    // bytes a row. The image borrows the caller's buffer, so the next line makes an image of its
    // own from it.
    QImage image(picture, width, rows, width * 3, QImage::Format_BGR888);
    TakePicture(height > 0 ? image.mirrored(false, true) : image.copy(), QRect());  // bottom-up rows turned over
}

// Only the mode changes; the last picture and its unpainted mark stay. If that picture was never
// shown, the next one given counts it as replaced.
void CVideoPreviewWnd::FillColour(win::COLORREF colour)
{
    if (!m_bCreated)
        return;
    {
        std::lock_guard guard(m_lock);
        m_crFill = colour;
        m_nPaintMode = MODE_COLOUR;
        m_strCaption.clear();
    }
    Repaint();
}

void CVideoPreviewWnd::ShowBitmap()
{
    if (!m_bCreated)
        return;
    {
        std::lock_guard guard(m_lock);
        m_nPaintMode = MODE_LOGO;
        m_strCaption.clear();
    }
    Repaint();
}

// Must come after FillColour, ShowBitmap or a new picture, since each of them clears the caption.
// Null or empty text removes it.
void CVideoPreviewWnd::DrawCaption(const char* text, const char* face, int height)
{
    if (!m_bCreated)
        return;
    {
        std::lock_guard guard(m_lock);
        m_strCaption = text ? text : "";
        m_strCaptionFace = face ? face : "";
        m_nCaptionHeight = height;
    }
    Repaint();
}

// An empty list is stored but asks for no repaint, so the old cells stay on screen until something
// else, such as the next picture, causes a paint.
void CVideoPreviewWnd::SetDetectedCells(const std::vector<win::RECT>& cells)
{
    {
        std::lock_guard guard(m_lock);
        m_cells = cells;
        m_bCells = true;
    }
    if (!cells.empty())
        Repaint();
}

// Asks for no repaint; the text appears or goes with the next paint. `corners` is a set of bits,
// one for each corner, and is zeroed when nothing is detected.
void CVideoPreviewWnd::SetDetectionText(win::BOOL detected, win::COLORREF colour, int corners)
{
    std::lock_guard guard(m_lock);
    if (detected) {
        m_nCorners = corners;
        m_crText = colour;
    } else {
        m_nCorners = 0;
    }
}

// Makes a setter that changes state under the lock and asks for the repaint after releasing it.
// The expression may hold several statements, as in HideDetection.
#define OSTREL_PREVIEW_FLAG(name, expression)      \
    void CVideoPreviewWnd::name                    \
    {                                              \
        {                                          \
            std::lock_guard guard(m_lock);         \
            expression;                            \
        }                                          \
        Repaint();                                 \
    }
// HideDetection also drops m_bCells, so cells found earlier do not come back with ShowDetection
// until SetDetectedCells is called again.
OSTREL_PREVIEW_FLAG(ShowZones(win::BOOL show), m_nFlags = show ? (m_nFlags | FLAG_ZONES) : (m_nFlags & ~FLAG_ZONES))
OSTREL_PREVIEW_FLAG(ShowMasks(win::BOOL show), m_nFlags = show ? (m_nFlags | FLAG_MASKS) : (m_nFlags & ~FLAG_MASKS))
OSTREL_PREVIEW_FLAG(EnableEditing(), m_nFlags |= FLAG_EDIT)
OSTREL_PREVIEW_FLAG(EndEditing(), m_nFlags &= ~FLAG_EDIT)
OSTREL_PREVIEW_FLAG(ShowDetection(), m_nFlags |= FLAG_DETECTION)
OSTREL_PREVIEW_FLAG(HideDetection(), m_nFlags &= ~FLAG_DETECTION; m_bCells = false)
OSTREL_PREVIEW_FLAG(ShowDetectedCells(), m_nFlags |= FLAG_CELLS)
OSTREL_PREVIEW_FLAG(HideDetectedCells(), m_nFlags &= ~FLAG_CELLS)
#undef OSTREL_PREVIEW_FLAG

int CVideoPreviewWnd::GetFlags() const
{
    std::lock_guard guard(m_lock);
    return m_nFlags;
}

// The mode alone starts no drag: FLAG_EDIT must be set as well. The limit on zones or masks is
// tested by the mode only, so the message can appear without the flag.
void CVideoPreviewWnd::SetEditMode(int mode)
{
    std::lock_guard guard(m_lock);
    m_nEditMode = mode;
}

// The detector is not owned. Snap uses it only while its callers hold m_lock, so once this returns
// with null or another detector, the window no longer uses the old one.
void CVideoPreviewWnd::SetMotionDetector(CMotionDetector* detector)
{
    std::lock_guard guard(m_lock);
    m_pDetector = detector;
}

void CVideoPreviewWnd::SetWindowText(const char* text)
{
    {
        std::lock_guard guard(m_lock);
        m_strText = text ? text : "";
    }
    Repaint();
}

std::string CVideoPreviewWnd::GetWindowText() const
{
    std::lock_guard guard(m_lock);
    return m_strText;
}

int CVideoPreviewWnd::GetPaintMode() const
{
    std::lock_guard guard(m_lock);
    return m_nPaintMode;
}

// Two pixels less each way for the border, and not below zero: 354 by 290 gives 352 by 288, and a
// width of 1 gives 0.
win::RECT CVideoPreviewWnd::ClientRect() const
{
    return {0, 0, std::max(0, width() - 2), std::max(0, height() - 2)};
}

// The caller must hold m_lock. Without a detector `out` is left as it was; otherwise it is first
// set to -1, and a value still negative afterwards means that no cell was found. After a failure
// `out` may therefore hold -1, and callers must fall back to their own point.
bool CVideoPreviewWnd::Snap(int x, int y, int out[2], bool topLeft) const
{
    if (!m_pDetector)
        return false;
    out[0] = out[1] = -1;
    m_pDetector->SnapPoint(x, y, out, topLeft ? win::TRUE : win::FALSE);
    return out[0] >= 0 && out[1] >= 0;
}

// Each corner is snapped by itself, and one that finds no cell keeps its given position. With
// `exact` the rectangles are joined unchanged. The caller must hold m_lock.
void CVideoPreviewWnd::AddSnapped(CBandRegion& region, int count, const win::RECT* rects, bool exact) const
{
    if (!rects)
        return;
    for (int i = 0; i < count; ++i) {
        win::RECT r = rects[i];
        if (!exact) {
            int a[2];
            int b[2];
            // The probe points lie inside the rectangle, because right and bottom are exclusive:
            // {10, 20, 50, 60} is probed at (10, 21) and (49, 59). Probing at 50 could fall into
            // the next cell.
            if (Snap(r.left, r.top + 1, a, true)) {
                r.left = a[0];
                r.top = a[1];
            }
            if (Snap(r.right - 1, r.bottom - 1, b, false)) {
                r.right = b[0];
                r.bottom = b[1];
            }
        }
        region.Union(r);
    }
}

// The whole picture is kept as an empty region that is marked valid, which differs from the state
// before any zones were set, when the getters return -1.
void CVideoPreviewWnd::SetZones(win::BOOL wholePicture, int count, const win::RECT* rects, win::BOOL exact)
{
    {
        std::lock_guard guard(m_lock);
        m_zones.Clear();
        if (!wholePicture)
            AddSnapped(m_zones, count, rects, exact != win::FALSE);
        m_nZoneCount = m_zones.CountRects();
        m_bZonesValid = true;
    }
    Repaint();
}

// Leaves the valid mark alone: if no zones were ever set or drawn, CountZoneRects still returns -1
// afterwards.
void CVideoPreviewWnd::ClearZones()
{
    {
        std::lock_guard guard(m_lock);
        m_zones.Clear();
        m_nZoneCount = m_zones.CountRects();
    }
    Repaint();
}

int CVideoPreviewWnd::CountZoneRects() const
{
    std::lock_guard guard(m_lock);
    return m_bZonesValid ? m_zones.CountRects() : -1;
}

int CVideoPreviewWnd::GetZones(int maxCount, win::RECT* out) const
{
    std::lock_guard guard(m_lock);
    return m_bZonesValid ? m_zones.GetRects(out, maxCount) : -1;
}

// Masks are kept twice: as a region, which is painted and counted in bands, and as a list of up to
// six single rectangles.
void CVideoPreviewWnd::SetMasks(int maskCount, const win::RECT* maskList, int count, const win::RECT* rects,
                                win::BOOL exact)
{
    {
        std::lock_guard guard(m_lock);
        m_masks.Clear();
        AddSnapped(m_masks, count, rects, exact != win::FALSE);
        m_nMaskCount = std::clamp(maskCount, 0, kMaskList);
        m_maskList = {};
        // Copies all six entries whatever maskCount says, so a list that is not null must have
        // room for six.
        if (maskList)
            std::copy(maskList, maskList + kMaskList, m_maskList.begin());
    }
    Repaint();
}

void CVideoPreviewWnd::ClearMasks()
{
    {
        std::lock_guard guard(m_lock);
        m_masks.Clear();
        m_nMaskCount = 0;
    }
    Repaint();
}

int CVideoPreviewWnd::CountMaskRects() const
{
    std::lock_guard guard(m_lock);
    return m_masks.CountRects();
}

// When the region returns a negative count, the mask count and list are not written. Otherwise
// maskList needs room for the stored number of masks, at most six.
int CVideoPreviewWnd::GetMasks(int maxCount, win::RECT* out, int* maskCount, win::RECT* maskList) const
{
    std::lock_guard guard(m_lock);
    const int n = m_masks.GetRects(out, maxCount);
    if (n < 0)
        return -1;
    if (maskCount)
        *maskCount = m_nMaskCount;
    if (maskList)
        std::copy(m_maskList.begin(), m_maskList.begin() + m_nMaskCount, maskList);
    return n;
}

// ---- Mouse ------------------------------------------------------------------------

void CVideoPreviewWnd::TooMany()
{
    // After the mouse event has returned: a message box inside it would
    // run a nested loop while the press is still being handled.
    QMetaObject::invokeMethod(
        this, [this] { SkinMessageBox(kTextTooMany, win::MB_OK, nullptr, this); }, Qt::QueuedConnection);
}

void CVideoPreviewWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Takes off the border, so that the point is in the same client coordinates as the zones,
    // masks and cells.
    const int x = event->position().toPoint().x() - 1;
    const int y = event->position().toPoint().y() - 1;
    bool refuse = false;
    {
        std::lock_guard guard(m_lock);
        if (m_nEditMode == EDIT_ZONES || m_nEditMode == EDIT_MASKS) {
            const bool zones = m_nEditMode == EDIT_ZONES;
            if (zones ? m_nZoneCount > kMaxZonesToStart : m_nMaskCount > kMaxMasksToStart) {
                refuse = true;
            } else if (m_nFlags & FLAG_EDIT) {
                int at[2];
                if (Snap(x, y, at, true)) {
                    // The drag starts as an empty rectangle at the cell's top left corner;
                    // mouseMoveEvent and the release then move only right and bottom.
                    m_rcDrag = {at[0], at[1], at[0], at[1]};
                    m_bZoneDrag = zones;
                    m_bMaskDrag = !zones;
                }
            }
        }
    }
    // The lock has been released by now, so the decision is carried out of the block in a flag.
    if (refuse)
        TooMany();
    update();
}

void CVideoPreviewWnd::mouseMoveEvent(QMouseEvent* event)
{
    {
        std::lock_guard guard(m_lock);
        if (!(m_nFlags & FLAG_EDIT) || (!m_bZoneDrag && !m_bMaskDrag))
            return;
        // Follows the mouse without snapping and may run outside the client area or behind the
        // start; paintEvent puts the corners in order before drawing.
        m_rcDrag.right = event->position().toPoint().x() - 1;
        m_rcDrag.bottom = event->position().toPoint().y() - 1;
    }
    update();
}

void CVideoPreviewWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int x = event->position().toPoint().x() - 1;
    const int y = event->position().toPoint().y() - 1;
    {
        std::lock_guard guard(m_lock);
        const bool dragging = m_bZoneDrag || m_bMaskDrag;
        if ((m_nFlags & FLAG_EDIT) && dragging) {
            const win::RECT client = ClientRect();
            // A release outside the client area drops the drag and adds nothing.
            if (x >= client.left && x < client.right && y >= client.top && y < client.bottom) {
                int at[2] = {x, y};
                // Asks for the bottom right corner of the cell, so the drag covers whole cells
                // from the start cell to this one. A failed Snap may have put -1 into `at`, so the
                // mouse position is put back.
                if (!Snap(x, y, at, false)) {
                    at[0] = x;
                    at[1] = y;
                }
                m_rcDrag.right = at[0];
                m_rcDrag.bottom = at[1];
                const win::RECT done = Normalised(m_rcDrag);
                if (m_bZoneDrag) {
                    m_zones.Union(done);
                    m_bZonesValid = true;
                } else {
                    m_masks.Union(done);
                    if (m_nMaskCount < kMaskList)
                        m_maskList[static_cast<std::size_t>(m_nMaskCount++)] = done;
                }
            }
        }
        // Cleared on each left release, even if editing was switched off during the drag, so no
        // drag is left open.
        m_bZoneDrag = m_bMaskDrag = false;
        // Counted again from the region, because one union can split or merge bands and change the
        // number by more than one. Masks are counted by drag instead.
        if (m_nEditMode == EDIT_ZONES)
            m_nZoneCount = m_zones.CountRects();
    }
    update();
}

// ---- Painting --------------------------------------------------------------------

void CVideoPreviewWnd::paintEvent(QPaintEvent*)
{
    // What to paint is taken under the lock and painted without it: the
    // picture threads never wait for a paint (the picture is shared, not
    // copied).
    struct tagSHOWN {
        int nPaintMode;
        win::COLORREF crFill;
        QImage picture;
        QRect placed;
        int nFlags;
        bool bZoneDrag, bMaskDrag;
        win::RECT drag;
        std::vector<win::RECT> zones, masks, cells;
        bool bCells;
        int nCorners;
        win::COLORREF crText;
        std::string strText, strCaption, strCaptionFace;
        int nCaptionHeight;
    } shown;
    {
        std::lock_guard guard(m_lock);
        shown.nPaintMode = m_nPaintMode;
        shown.crFill = m_crFill;
        shown.strCaption = m_strCaption;
        shown.strCaptionFace = m_strCaptionFace;
        shown.nCaptionHeight = m_nCaptionHeight;
        // The fields filled here are not initialised in the other modes; the drawing code below
        // reads them only in its picture branch.
        if (m_nPaintMode == MODE_PICTURE) {
            shown.picture = m_picture;
            shown.placed = m_rcPlaced;
            shown.nFlags = m_nFlags;
            shown.bZoneDrag = m_bZoneDrag;
            shown.bMaskDrag = m_bMaskDrag;
            shown.drag = Normalised(m_rcDrag);
            if (m_nFlags & FLAG_ZONES)
                shown.zones = m_zones.Rects();
            if (m_nFlags & FLAG_MASKS)
                shown.masks = m_masks.Rects();
            shown.bCells = m_bCells && (m_nFlags & FLAG_DETECTION) && (m_nFlags & FLAG_CELLS);
            if (shown.bCells)
                shown.cells = m_cells;
            shown.nCorners = m_nCorners;
            shown.crText = m_crText;
            shown.strText = m_strText;
            // Counted when the picture is taken for painting. One that arrives while this paint is
            // drawing sets the mark again and waits for the next paint.
            if (m_bUnpainted) {
                ++m_counts.llPainted;
                m_bUnpainted = false;
            }
        }
    }

    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, width() - 1, height() - 1);
    const win::RECT client = ClientRect();
    const QRect area(1, 1, client.right, client.bottom);
    // The clip is set in window coordinates before the origin moves. After the translation (0, 0)
    // is the client area's corner, so zones, masks and cells can be drawn with their stored
    // numbers.
    painter.setClipRect(area);
    painter.translate(1, 1);
    const QRect local(0, 0, client.right, client.bottom);

    if (shown.nPaintMode == MODE_COLOUR) {
        painter.fillRect(local, gdi::ToQColor(shown.crFill));
    } else if (shown.nPaintMode == MODE_LOGO) {
        painter.fillRect(local, Qt::black);
        if (!m_logo.isNull())
            painter.drawImage(local, m_logo);
    } else {
        painter.drawImage(shown.placed.isEmpty() ? local : shown.placed, shown.picture);  // nearest pixel
        const QColor outline = gdi::ToQColor(m_crZoneOutline);
        const QBrush hatch(gdi::ToQColor(m_crZoneFill), Qt::DiagCrossPattern);
        auto fill = [&painter](const QPainterPath& path, const QBrush& brush, const QColor& pen) {
            painter.fillPath(path, brush);
            painter.strokePath(path, QPen(pen, 1));
        };
        // A mask drag is drawn here too, so it is visible when either zones or masks are shown; a
        // zone drag needs FLAG_ZONES.
        if (shown.nFlags & FLAG_ZONES) {
            if (shown.bZoneDrag)
                fill(PathOf({shown.drag}), hatch, outline);
            fill(PathOf(shown.zones), hatch, outline);
            if (shown.bMaskDrag)
                fill(PathOf({shown.drag}), hatch, outline);
        }
        if (shown.nFlags & FLAG_DETECTION) {
            painter.setPen(gdi::ToQColor(shown.crText));
            const QString text = QString::fromUtf8(shown.strText.c_str());
            // The bits can be combined: 0x09 writes the text at the top left and the bottom right.
            const std::pair<int, int> corners[] = {{0x01, Qt::AlignLeft | Qt::AlignTop},
                                                   {0x02, Qt::AlignRight | Qt::AlignTop},
                                                   {0x04, Qt::AlignLeft | Qt::AlignBottom},
                                                   {0x08, Qt::AlignRight | Qt::AlignBottom}};
            for (auto [bit, align] : corners)
                if (shown.nCorners & bit)
                    painter.drawText(local, align, text);
            if (shown.bCells) {
                painter.setPen(gdi::ToQColor(m_crCells));
                for (const win::RECT& c : shown.cells) {
                    if (c.left < 0 || c.top < 0 || c.right < 0 || c.bottom < 0)
                        continue;
                    // A cell less than two pixels wide or high becomes a point. For larger ones
                    // the pen covers one pixel more than the given size, hence the -1: a cell from
                    // 10 to 18 is outlined on pixels 10 to 17.
                    if (c.right - c.left < 2 || c.bottom - c.top < 2)
                        painter.drawPoint(c.left, c.top);
                    else
                        painter.drawRect(c.left, c.top, c.right - c.left - 1, c.bottom - c.top - 1);
                }
            }
        }
        if (shown.nFlags & FLAG_MASKS) {
            if (shown.bMaskDrag)
                fill(PathOf({shown.drag}), hatch, outline);
            const QColor mask = gdi::ToQColor(kMaskColour);
            fill(PathOf(shown.masks), QBrush(mask, Qt::DiagCrossPattern), mask);
        }
    }
    // Drawn last and in all modes, so it lies over the picture, the colour or the logo.
    if (!shown.strCaption.empty()) {
        QFont font(QString::fromUtf8(shown.strCaptionFace.c_str()));
        // Qt accepts only pixel sizes above zero, so a height of zero or less is drawn as 1.
        font.setPixelSize(std::max(1, shown.nCaptionHeight));
        font.setWeight(QFont::Weight(956));
        painter.setFont(font);
        painter.setPen(QColor(255, 0, 0));
        painter.drawText(local, Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8(shown.strCaption.c_str()));
    }
}
