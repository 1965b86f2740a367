/*
 * Finds layout faults in a Qt window by painting its controls into a recording paint engine and
 * comparing where their text ink, rectangles and stacking order fall. Check grabs the window to an
 * image, walks the widget tree testing texts and sibling rectangles at each level, and opens the
 * combo lists last. Findings go through Add into m_vFaults, which Report turns into text. The
 * contrast test reads the grabbed image, so it has an effect only while Check holds one.
 * CheckDropLists and CheckInside stand apart from that walk and measure against bounds or zones
 * the caller gives.
 */
#include "LayoutCheck.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRegion>
#include <QTextItem>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTransform>
#include <QWidget>

namespace testsupport {

// The result is that of the save alone: a folder that could not be made shows up as a failed save.
// Qt picks the picture format from the suffix of `fileName`.
bool SaveShot(QWidget& widget, const QString& fileName)
{
    const QString folder = QStringLiteral(OSTREL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return widget.grab().save(folder + QLatin1Char('/') + fileName);
}

// Counts only rows that lie whole in the open list; a row cut by the lower edge does not count.
// The popup must be open: a null combo or a closed list gives 0.
int ShownRows(QComboBox* combo)
{
    QAbstractItemView* list = combo ? combo->view() : nullptr;
    if (!list || !list->isVisible() || !list->model())
        return 0;
    // visualRect() answers in viewport coordinates, so the cells can be compared with this
    // rectangle directly.
    const QRect room = list->viewport()->rect();
    int rows = 0;
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
        const QRect cell = list->visualRect(list->model()->index(row, combo->modelColumn(), list->rootIndex()));
        if (cell.isValid() && room.contains(cell))
            ++rows;
    }
    return rows;
}

// The contrast ratio of WCAG, from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 +
// 0.05). The order of the two colours does not matter, and alpha is ignored.
double ContrastRatio(QRgb a, QRgb b)
{
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double x = v / 255.0;
            // Undoes the sRGB curve, which is a straight line near black: 10 / 255 = 0.039 is
            // divided by 12.92, while 11 / 255 = 0.043 already takes the power.
            return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}


namespace {

// A text as a control painted it: what, in which font, where its ink lies and
// the clip it was drawn in (all in the control's coordinates).
struct tagDRAWNTEXT {
    QString strText;
    QFont font;
    QRectF ink;
    // While this is false, `clip` says nothing about the text and must not be read as an empty
    // clip.
    bool bClipped = false;
    // The bounding rectangle of the clip region, so a clip made of several pieces counts as one.
    QRect clip;
    QRgb pen = 0;
};

// A paint engine that keeps the texts and drops everything else.
class CTextEngine : public QPaintEngine {
public:
    // With all features claimed, QPainter hands over transforms, clips and texts as they are and
    // does not emulate them. That is why the engine has to keep track of the transform and the
    // clip itself.
    CTextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    // In painting order, which the shadow test in CheckTexts relies on.
    std::vector<tagDRAWNTEXT> texts;

    bool begin(QPaintDevice*) override
    {
        // State from an earlier painting must not leak into this one. The texts gathered so far
        // are kept.
        m_transform = QTransform();
        m_bClip = false;
        m_clip = QRegion();
        m_pen = qRgb(0, 0, 0);
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        // Only what is flagged dirty has changed. The transform is taken first because the clips
        // below arrive in the painter's logical coordinates and are mapped with it.
        const DirtyFlags flags = state.state();
        if (flags & DirtyTransform)
            m_transform = state.transform();
        if (flags & DirtyPen)
            m_pen = state.pen().color().rgb();
        // Switching clipping off leaves m_clip alone, so switching it on again brings the same
        // region back.
        if (flags & DirtyClipEnabled)
            m_bClip = state.isClipEnabled();
        if (flags & DirtyClipRegion)
            Clip(state.clipOperation(), m_transform.map(state.clipRegion()));
        // A clip path is reduced to its bounding rectangle, rounded out to whole pixels; the
        // corners cut off a rounded shape count as room.
        if (flags & DirtyClipPath)
            Clip(state.clipOperation(), QRegion(m_transform.map(state.clipPath()).boundingRect().toAlignedRect()));
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const QString text = item.text();
        // Blank texts leave no ink, so there is nothing to measure.
        if (text.trimmed().isEmpty())
            return;
        // The tight box is relative to the start of the baseline, which is where `p` lies; moving
        // it by `p` gives the ink in logical coordinates.
        const QRectF ink = QFontMetricsF(item.font()).tightBoundingRect(text).translated(p);
        // The ink is mapped here, while m_clip was mapped when it was set, so both end up in the
        // control's coordinates. For turned text mapRect gives the upright box around it.
        texts.push_back({text, item.font(), m_transform.mapRect(ink), m_bClip, m_clip.boundingRect(), m_pen});
    }

    // The empty bodies from here on swallow pictures and shapes. A text that a control paints as a
    // path or as part of a picture therefore leaves no entry in `texts`.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}

private:
    // Follows QPainter's clip rules on a region already in device coordinates. A clip of (0,0
    // 100x20) intersected with (50,0 100x20) leaves (50,0 50x20).
    void Clip(Qt::ClipOperation op, const QRegion& region)
    {
        if (op == Qt::NoClip) {
            m_bClip = false;
            m_clip = QRegion();
        } else if (op == Qt::IntersectClip && m_bClip) {
            m_clip &= region;
        } else {
            // An intersection while no clip is active also ends here: there is nothing to
            // intersect with, and cutting the empty m_clip would leave no room at all.
            m_clip = region;
            m_bClip = true;
        }
    }

    QTransform m_transform;
    bool m_bClip = false;
    QRegion m_clip;
    QRgb m_pen = 0;
};

// A device with no pixels behind it: rendering a control into it only fills the engine's texts.
// The engine is a member, so a reference got through Engine() lasts no longer than the device.
class CTextDevice : public QPaintDevice {
public:
    // The control's size and its screen's resolution, so fonts given in
    // points come out as large as on the screen.
    explicit CTextDevice(const QWidget* control)
        : m_size(control->size()), m_nDpiX(control->logicalDpiX()), m_nDpiY(control->logicalDpiY())
    {
    }
    ~CTextDevice() override = default;
    QPaintEngine* paintEngine() const override { return &m_engine; }
    CTextEngine& Engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // Pixels to millimetres at 25.4 mm an inch, in whole numbers: 960 pixels at 96 dpi give
        // 960 * 254 / 960 = 254 mm. The max keeps a resolution of 0 from dividing by zero.
        case PdmWidthMM: return m_size.width() * 254 / (10 * std::max(1, m_nDpiX));
        case PdmHeightMM: return m_size.height() * 254 / (10 * std::max(1, m_nDpiY));
        case PdmNumColors: return 0x7FFFFFFF;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX: return m_nDpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY: return m_nDpiY;
        case PdmDevicePixelRatio: return 1;
        // Qt asks for this ratio as a fixed-point number, in which the bare scale stands for 1, in
        // step with the plain ratio above.
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize m_size;
    int m_nDpiX, m_nDpiY;
    // Mutable because paintEngine() is const and yet has to hand out an engine that can be written
    // to.
    mutable CTextEngine m_engine;
};

// Where a control lies in its top-level window.
QRect InWindow(const QWidget* control, const QWidget* window)
{
    // mapTo needs `window` to be the control itself or one of its ancestors. Unlike ShownIn, the
    // rectangle is not cut by the parents.
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

QString RectText(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Whether `room` holds the ink; a pixel of anti-aliased edge (and of
// measuring off the screen) is no cut.
bool Holds(const QRectF& room, const QRectF& ink)
{
    // QRectF's right is left plus width, so in a room 100 wide starting at 0 the ink may reach 101
    // but not 101.5.
    return ink.left() >= room.left() - 1 && ink.top() >= room.top() - 1 && ink.right() <= room.right() + 1 &&
           ink.bottom() <= room.bottom() + 1;
}

// Children that Qt's own composite widgets lay out for themselves.
bool InsideQtComposite(const QWidget* parent)
{
    // The last test catches a scroll area's viewport, whose parent is the area: what lies in it is
    // placed by scrolling and may well run past its edges.
    return qobject_cast<const QAbstractScrollArea*>(parent) || qobject_cast<const QComboBox*>(parent) ||
           (parent->parentWidget() && qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()));
}

// Whether `over` is painted after `under` in their window: a control paints
// over its parent, and over the siblings (with all they hold) before it.
bool PaintsOver(const QWidget* over, const QWidget* under, const QWidget* window)
{
    // The ancestors from just below the window down to the control itself. The window is left out,
    // so its own chain is empty.
    const auto chain = [window](const QWidget* w) {
        QList<const QWidget*> line;
        for (; w && w != window; w = w->parentWidget())
            line.prepend(w);
        return line;
    };
    const QList<const QWidget*> a = chain(under), b = chain(over);
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    // This test must come before the next one: for one and the same control both chains end
    // together, and it does not paint over itself.
    if (i == b.size())
        return false;  // `over` holds `under`
    if (i == a.size())
        return true;  // `over` lies in `under`
    // The two chains part at a[i] and b[i], which share a parent: the window when i is 0,
    // otherwise the last common ancestor. Qt keeps child widgets in stacking order, so the later
    // one, with everything in it, is painted on top.
    const QObjectList& siblings = (i == 0 ? window : a[i - 1])->children();
    return siblings.indexOf(b[i]) > siblings.indexOf(a[i]);
}

// Where a control shows in its window: its rectangle cut by every parent's.
QRect ShownIn(const QWidget* control, const QWidget* window)
{
    // The result is in window coordinates and empty when a parent hides the control completely, as
    // with one scrolled out of sight.
    QRect shown(control->mapTo(window, QPoint(0, 0)), control->size());
    for (const QWidget* up = control->parentWidget(); up && up != window; up = up->parentWidget())
        shown &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
    return shown & window->rect();
}

QString ColourText(QRgb c)
{
    // The mask drops alpha and the zeros pad to six digits: 0xFF00A0F0 becomes #00A0F0.
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Names a control for the reports, and also serves as the key for allowed overlaps and for
// m_setPictureText; changing its form breaks entries written against it. "ctrl1005" gives "id
// 1005", while "ctrlFoo" is no number and gives the class followed by the object name.
QString CLayoutCheck::ControlName(const QWidget* control)
{
    const QString object = control->objectName();
    if (object.startsWith(QLatin1String("ctrl"))) {
        bool ok = false;
        const int id = object.mid(4).toInt(&ok);
        // 65535 is the id of the unnamed pieces (a list's scroll bars and
        // corner): their class says more.
        if (ok && id > 0 && id != 0xFFFF)
            return QStringLiteral("id %1").arg(id);
        if (ok)
            return QString::fromLatin1(control->metaObject()->className());
    }
    QString name = QString::fromLatin1(control->metaObject()->className());
    if (!object.isEmpty())
        name += u' ' + object;
    return name;
}

void CLayoutCheck::AllowOverlap(const QString& window, const QString& a, const QString& b)
{
    // Stored both ways round, so Allowed finds the pair whichever control is on top. The window
    // "*" allows it in all windows.
    m_setAllowed.insert({window, {a, b}});
    m_setAllowed.insert({window, {b, a}});
}

bool CLayoutCheck::Allowed(const QString& window, const QString& a, const QString& b) const
{
    return m_setAllowed.count({window, {a, b}}) || m_setAllowed.count({QStringLiteral("*"), {a, b}});
}

// The window itself is reported with its geometry(), its place on the screen; a control is
// reported with its place inside the window.
void CLayoutCheck::Add(const QString& window, const QWidget* control, QWidget* top, const QString& what)
{
    tagLAYOUTFAULT fault;
    fault.strWindow = window;
    fault.strControl = control == top ? QStringLiteral("window") : ControlName(control);
    fault.rect = control == top ? control->geometry() : InWindow(control, top);
    fault.strWhat = what;
    m_vFaults.push_back(fault);
}

void CLayoutCheck::Check(QWidget* window, const QString& name, const QRect& bounds)
{
    ++m_nWindows;
    // Lets pending layout and paint events run first, so that the sizes measured below are
    // settled.
    QCoreApplication::processEvents();
    // Empty bounds skip this test. The frame geometry is used, so the title bar and borders must
    // fit too.
    if (!bounds.isEmpty() && !bounds.contains(window->frameGeometry()))
        Add(name, window, window,
            QStringLiteral("window %1 outside %2").arg(RectText(window->frameGeometry()), RectText(bounds)));
    // CheckContrast reads the scan lines as QRgb, which needs this 32-bit format. The grab comes
    // before the walk because the text tests look up their background in it.
    m_imgWindow = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // CheckChildren tests the texts of children only, so those the window paints itself are tested
    // here.
    CheckTexts(window, name, window);
    CheckChildren(window, name, window);
    m_imgWindow = QImage();
    // Runs last because it opens popups and handles events. With rowsOnly set the bounds are not
    // looked at, hence the empty rectangle.
    DropLists(window, name, QRect(), true);
}

// Lists the window's own texts first, then those of its controls in the order findChildren gives,
// which need not be reading order. Shadows drawn as second copies appear twice.
QStringList DrawnTexts(QWidget* window)
{
    QStringList out;
    std::vector<QWidget*> controls{window};
    // isVisibleTo asks whether the child would show if the window did, so this also works on a
    // window not yet shown.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (!child->isWindow() && child->isVisibleTo(window) && !child->size().isEmpty())
            controls.push_back(child);
    for (QWidget* control : controls) {
        CTextDevice device(control);
        // Empty flags leave out DrawChildren: each control paints only itself, so a text is listed
        // once and belongs to the control that drew it.
        control->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
        for (const tagDRAWNTEXT& text : device.Engine().texts)
            out << text.strText;
    }
    return out;
}

// Tests the children of one parent against its edges and against each other, then their texts, and
// goes down into each child. All geometry compared here is in the parent's coordinates.
void CLayoutCheck::CheckChildren(QWidget* window, const QString& name, QWidget* parent)
{
    std::vector<QWidget*> shown;
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && child->isVisibleTo(window) && !child->size().isEmpty())
            shown.push_back(child);  // in stacking order, bottom first
    }
    // Spares such children the tests of edges and overlaps only; their texts and their own
    // children are still checked.
    const bool ownLayout = InsideQtComposite(parent);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        QWidget* child = shown[i];
        if (!ownLayout && !parent->rect().contains(child->geometry()))
            Add(name, child, window,
                QStringLiteral("runs outside its %1 %2")
                    .arg(parent == window ? QStringLiteral("window") : ControlName(parent),
                         RectText(parent == window ? parent->rect() : InWindow(parent, window))));
        // Each pair is met once, with `below` the lower of the two. Rectangles that only touch do
        // not intersect: (0,0 50x20) and (50,0 50x20) pass.
        if (!ownLayout)
            for (std::size_t j = 0; j < i; ++j) {
                QWidget* below = shown[j];
                const QRect a = below->geometry(), b = child->geometry();
                if (!a.intersects(b) || Allowed(name, ControlName(below), ControlName(child)))
                    continue;
                // Equal rectangles land here too: each contains the other, but the inner one does
                // not keep off the border, so it is reported as lying on the edge.
                if (a.contains(b)) {
                    // A frame with its contents drawn over it; they keep off
                    // its border line.
                    if (!a.adjusted(1, 1, -1, -1).contains(b))
                        Add(name, child, window,
                            QStringLiteral("lies on the edge of %1 %2")
                                .arg(ControlName(below), RectText(InWindow(below, window))));
                    continue;
                }
                // The upper control covers the lower one completely, so the fault is put on the
                // lower one, which cannot be seen.
                if (b.contains(a))
                    Add(name, below, window,
                        QStringLiteral("hidden behind %1 %2").arg(ControlName(child), RectText(InWindow(child, window))));
                else
                    Add(name, child, window,
                        QStringLiteral("overlaps %1 %2").arg(ControlName(below), RectText(InWindow(below, window))));
            }
        CheckTexts(window, name, child);
        CheckChildren(window, name, child);
    }
}

// Paints one control without its children and tests each text it drew. The tests run in order and
// stop at the first fault, so a text is reported at most once.
void CLayoutCheck::CheckTexts(QWidget* window, const QString& name, QWidget* control)
{
    CTextDevice device(control);
    control->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    // A scrolled view's rows and columns run on past it; what it shows of
    // them is cut by their cells' clips, which are checked.
    const bool scrolled = control->parentWidget() && qobject_cast<const QAbstractScrollArea*>(control->parentWidget());
    const QRectF room = scrolled ? QRectF(-1e6, -1e6, 2e6, 2e6) : QRectF(control->rect());
    const std::vector<tagDRAWNTEXT>& texts = device.Engine().texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const tagDRAWNTEXT& text = texts[i];
        // A text drawn again a pixel or two off by the same control is its
        // shadow or its raised edge: what shows is the copy drawn last.
        const bool shadow = std::any_of(texts.begin() + static_cast<std::ptrdiff_t>(i) + 1, texts.end(),
                                        [&](const tagDRAWNTEXT& later) {
                                            // Both offsets are measured on the ink. The same text
                                            // farther off, as in another row, counts as a text of
                                            // its own.
                                            return later.strText == text.strText &&
                                                   std::abs(later.ink.left() - text.ink.left()) <= 2 &&
                                                   std::abs(later.ink.top() - text.ink.top()) <= 2;
                                        });
        const QRectF& ink = text.ink;
        QString what;
        // U+2026 is the ellipsis Qt puts in when it elides a text. A text that carries one in its
        // own wording is reported as well.
        if (text.strText.contains(QChar(0x2026)))
            what = QStringLiteral("text \"%1\" is shortened").arg(text.strText);
        else if (!Holds(room, ink))
            what = QStringLiteral("text \"%1\" (%2 %3) drawn at %4 does not fit %5x%6")
                       .arg(text.strText)
                       .arg(text.font.pixelSize() > 0 ? QStringLiteral("%1 px").arg(text.font.pixelSize())
                                                      : QStringLiteral("%1 pt").arg(text.font.pointSizeF()))
                       .arg(text.font.family())
                       .arg(RectText(text.ink.toAlignedRect()))
                       .arg(control->width())
                       .arg(control->height());
        else if (text.bClipped && !Holds(QRectF(text.clip), ink) &&
                 (!scrolled || QRectF(control->rect()).intersects(QRectF(text.clip))))
            what = QStringLiteral("text \"%1\" is cut by its clip %2").arg(text.strText, RectText(text.clip));
        // The font rule is optional, and an empty answer means it has no objection. It also sees
        // shadow copies, which only the tests of what shows below leave out.
        if (what.isEmpty() && m_fnFontRule)
            what = m_fnFontRule(control, text.strText, text.font);
        if (what.isEmpty() && !shadow) {
            // What shows of the text: a scrolled view's rows out of sight
            // and the part its clip cuts away are not looked at.
            QRect shown = ink.toAlignedRect() & control->rect();
            if (text.bClipped)
                shown &= text.clip;
            // Moves the visible part from the control's coordinates to the window's, which both
            // tests below expect, and cuts it by every parent.
            shown = QRect(control->mapTo(window, shown.topLeft()), shown.size()) & ShownIn(control, window);
            if (!shown.isEmpty()) {
                what = CheckCrossing(window, control, shown);
                if (what.isEmpty())
                    what = CheckContrast(window, control, shown, text.pen);
                if (!what.isEmpty())
                    what = QStringLiteral("text \"%1\" %2").arg(text.strText, what);
            }
        }
        if (!what.isEmpty())
            Add(name, control, window, what);
    }
}

// Looks for a control painted over the text anywhere in the window, not just among siblings, and
// answers with the first one found. Only rectangles count, so a control with a see-through
// background crosses as well. Overlaps allowed through AllowOverlap are not excused here.
QString CLayoutCheck::CheckCrossing(QWidget* window, QWidget* control, const QRect& ink) const
{
    // A pixel of anti-aliased edge under a neighbour hides nothing.
    const QRect body = ink.adjusted(1, 1, -1, -1);
    // Ink no more than two pixels wide or high has nothing left once the edge is taken off: 10x2
    // shrinks to 8x0.
    if (body.isEmpty())
        return QString();
    for (QWidget* other : window->findChildren<QWidget*>()) {
        if (other == control || other->isWindow() || !other->isVisibleTo(window) || other->size().isEmpty())
            continue;
        // The pieces Qt's own composite widgets lay out draw what their
        // owner would: a list's viewport, a combo's parts.
        if (other->parentWidget() && other->parentWidget() != window && InsideQtComposite(other->parentWidget()))
            continue;
        // A control's own children count too, since they are painted over the text it draws
        // itself.
        if (!PaintsOver(other, control, window))
            continue;
        const QRect over = ShownIn(other, window) & body;
        if (!over.isEmpty())
            return QStringLiteral("(%1) is crossed by %2 %3")
                .arg(RectText(ink), ControlName(other), RectText(InWindow(other, window)));
    }
    return QString();
}

// Compares the pen's colour with the background found in the grabbed image. The pen is used
// because the anti-aliased strokes in the image are already mixed with what is behind them.
QString CLayoutCheck::CheckContrast(QWidget* window, QWidget* control, const QRect& ink, QRgb pen) const
{
    // A disabled control's dimmed text is meant to recede.
    if (!control->isEnabled() || m_imgWindow.isNull() || m_setPictureText.count(ControlName(control)))
        return QString();
    // What is behind the text is the colour most of its box shows, two
    // pixels round its ink included: the strokes take the lesser part.
    // Near shades (a gradient, a picture's grain) count as one.
    const QRect box = ink.adjusted(-2, -2, 2, 2) & ShownIn(control, window) & m_imgWindow.rect();
    // The number of pixels in one group of near shades and the sums of their channels, from which
    // the average is taken.
    struct tagSHADE {
        int nCount = 0;
        qint64 r = 0, g = 0, b = 0;
    };
    QHash<int, tagSHADE> shades;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(m_imgWindow.constScanLine(y));
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb c = line[x];
            // The top five bits of each channel form the key: (200,100,50) gives 25, 12 and 6, so
            // 25600 + 384 + 6 = 25990. A red of 203 stays in that group, 208 starts the next. A
            // new group begins with zeros.
            tagSHADE& shade = shades[(qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3)];
            ++shade.nCount;
            shade.r += qRed(c);
            shade.g += qGreen(c);
            shade.b += qBlue(c);
        }
    }
    const tagSHADE* most = nullptr;
    // QHash has no fixed order, so when two groups are equally large either may be taken.
    for (const tagSHADE& shade : shades)
        if (!most || shade.nCount > most->nCount)
            most = &shade;
    // An empty box has no pixels and gives no verdict.
    if (!most || most->nCount == 0)
        return QString();
    // The average of the real colours in the group, so the result is not rounded to the steps of
    // eight that the key uses.
    const QRgb back = qRgb(static_cast<int>(most->r / most->nCount), static_cast<int>(most->g / most->nCount),
                           static_cast<int>(most->b / most->nCount));
    const double ratio = ContrastRatio(pen, back);
    if (ratio >= kMinContrast)
        return QString();
    return QStringLiteral("in %1 on %2 stands out %3:1, under %4:1")
        .arg(ColourText(pen), ColourText(back))
        .arg(ratio, 0, 'f', 2)
        .arg(kMinContrast, 0, 'f', 1);
}

// Tests whether each list has room to open within `bounds`, given in screen coordinates. Styles
// that drop the list as a menu are included here.
void CLayoutCheck::CheckDropLists(QWidget* window, const QString& name, const QRect& bounds)
{
    DropLists(window, name, bounds, false);
}

// Opens each visible, filled combo for real and closes it again. With `rowsOnly` it counts the
// rows that show whole; otherwise it measures the list against the room in `bounds`.
void CLayoutCheck::DropLists(QWidget* window, const QString& name, const QRect& bounds, bool rowsOnly)
{
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
        if (!combo->isVisibleTo(window) || combo->count() == 0)
            continue;
        // A style that drops the list as a menu shows every entry whatever
        // the row limit; only a plain drop-down list can open too short.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        const bool menu = combo->style()->styleHint(QStyle::SH_ComboBox_Popup, &option, combo) != 0;
        if (rowsOnly && menu)
            continue;
        combo->showPopup();
        // The popup must be laid out and shown before its rows or its size can be measured.
        QCoreApplication::processEvents();
        // The view sits in a popup window of its own; that window, with its frame, is what needs
        // the room.
        QWidget* list = combo->view() ? combo->view()->window() : nullptr;
        if (list && list->isVisible() && rowsOnly) {
            // A list kept to one row is scrolled an entry at a time.
            const int rows = ShownRows(combo);
            // A combo with fewer entries than kDropRows only has to show those it has.
            const int wanted = std::min(combo->count(), kDropRows);
            if (rows < wanted)
                Add(name, combo, window,
                    QStringLiteral("its list of %1 entries opens with %2 rows whole, not %3")
                        .arg(combo->count())
                        .arg(rows)
                        .arg(wanted));
        } else if (list && list->isVisible()) {
            // The list drops below its combo, or opens above it when there is
            // no room below; either way it must stay inside the bounds.
            const QRect face(combo->mapToGlobal(QPoint(0, 0)), combo->size());
            // With bounds from 0 to 599 and a combo from 380 to 399, there are 200 pixels below
            // and 380 above. A list 300 high fits above and passes; one of 400 fits neither way.
            // The room is tested, not the place where the list actually opened.
            const int below = bounds.bottom() - face.bottom();
            const int above = face.top() - bounds.top();
            const int height = list->frameGeometry().height();
            if (height > std::max(below, above) || list->width() > bounds.width())
                Add(name, combo, window,
                    QStringLiteral("its list %1x%2 has no room above (%3) or below (%4) within %5")
                        .arg(list->width())
                        .arg(height)
                        .arg(above)
                        .arg(below)
                        .arg(RectText(bounds)));
        }
        // Closed, and the closing handled, before the next combo opens, so no two lists are open
        // at once.
        combo->hidePopup();
        QCoreApplication::processEvents();
    }
}

// Each visible direct child must lie whole within one zone, given in window coordinates. A child
// that straddles two adjoining zones is reported even if together they cover it, and with no zones
// every such child is.
void CLayoutCheck::CheckInside(QWidget* window, const QString& name, const QList<QRect>& zones)
{
    for (QObject* object : window->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || !child->isVisibleTo(window) || child->size().isEmpty())
            continue;
        const bool inOne =
            std::any_of(zones.begin(), zones.end(), [&](const QRect& zone) { return zone.contains(child->geometry()); });
        if (!inOne) {
            QStringList names;
            for (const QRect& zone : zones)
                names << RectText(zone);
            Add(name, child, window, QStringLiteral("lies across the edge of %1").arg(names.join(QStringLiteral(", "))));
        }
    }
}

// One line for each fault, in the order found; an empty text means none was recorded.
QString CLayoutCheck::Report() const
{
    QStringList lines;
    for (const tagLAYOUTFAULT& f : m_vFaults)
        lines << QStringLiteral("%1: %2 %3: %4").arg(f.strWindow, f.strControl, RectText(f.rect), f.strWhat);
    return lines.join(u'\n');
}

} // namespace testsupport
