/*
 * Runs the calendar control: an automation object that holds the date, colours, font and sizes,
 * and a child window that shows it. Repaint draws into the persistent image m_face and refreshes
 * m_layout and m_grid; the window's paint event copies that image, and clicks are tested against
 * the same layout and grid. With back style 1 the background comes from m_capture, so
 * CaptureBackground must run before Repaint for a fresh one. Property puts, method calls and
 * clicks change the fields, notify the host or fire events, and repaint where the face should
 * follow at once.
 */
#include "OstrelCalc.h"

#include "AxServer.h"
#include "Gdi.h"
#include "ZandrikIds.h"
#include "ZandrikTypes.h"

#include <QDate>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <cstring>

namespace zandrik {

using namespace win;

namespace {

// The control's window: it only copies the persistent face.
class CCalendarWnd final : public QWidget {
public:
    CCalendarWnd(COstrelCalc* control, QWidget* parent) : QWidget(parent), m_pControl(control)
    {
        // The face covers the whole window, so Qt need not clear the background before each paint.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("OstrelCalc"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_pControl->Face());
    }
    void showEvent(QShowEvent*) override { m_pControl->OnShown(); }
    void resizeEvent(QResizeEvent*) override
    {
        // A resize while hidden is skipped because showEvent rebuilds the face at the size then in
        // force.
        if (isVisible())
            m_pControl->OnResized();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        m_pControl->OnMouseDown(e->button(), static_cast<int>(e->position().x()), static_cast<int>(e->position().y()));
    }

private:
    COstrelCalc* m_pControl;
};

DATE Today()
{
    const QDate d = QDate::currentDate();
    DATE date = 0;
    DateFromYmd(d.year(), d.month(), d.day(), &date);
    return date;
}

// The same marker function gives the module's own folder.
void ModuleMarker() {}

// Returns a null image when the folder is unknown or calendar.bmp does not load; the constructor
// picks the back style from that. The marker's address lies in this module, which makes the path
// the module's and not the host program's.
QImage LoadPicture()
{
    const std::string path = ModulePathOf(reinterpret_cast<const void*>(&ModuleMarker));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    QImage picture;
    const QString file = QString::fromStdString(path.substr(0, slash + 1)) + QStringLiteral("calendar.bmp");
    if (!picture.load(file, "BMP"))
        return {};
    return picture.convertToFormat(QImage::Format_RGB32);
}

void DrawTextAt(QPainter& p, const QFont& font, int x, int y, const QString& text, COLORREF colour)
{
    p.setFont(font);
    p.setPen(gdi::ToQColor(colour));
    // y is the top of the text, while drawText expects the baseline, hence the added ascent.
    p.drawText(x, y + QFontMetrics(font).ascent(), text);
}

// Limits the size at the point of use; the font size properties keep and return the number that
// was put.
SHORT ClampFontSize(SHORT size)
{
    return size < 1 ? 1 : (size > 500 ? 500 : size);
}

} // namespace

COstrelCalc::COstrelCalc() : CAxControl(ZandrikLibrary(), OstrelCalcClass())
{
    m_pFont = CreateFontDisp(tagFONTDESCLITE{});
    m_picture = LoadPicture();
    // Style 0 paints the back colour and picture, style 1 the captured background. Without a
    // picture the control starts with the capture.
    m_nBackStyle = m_picture.isNull() ? 1 : 0;
    m_dateValue = Today();
}

COstrelCalc::~COstrelCalc()
{
    // The window calls back through a raw pointer to this object, so deactivation comes first,
    // while the font and images still exist.
    InPlaceDeactivate();
    SafeRelease(m_pFont);
}

IUnknown* CreateOstrelCalc()
{
    return static_cast<IDispatch*>(new COstrelCalc());
}

QWidget* COstrelCalc::CreateControlWindow(QWidget* parent)
{
    return new CCalendarWnd(this, parent);
}

void COstrelCalc::OnInitNew()
{
    m_dateValue = Today();
    VARIANT ambient;
    VariantInit(&ambient);
    tagFONTDESCLITE desc;
    // The type is checked before pdispVal is read. If the host offers no usable font, the one made
    // in the constructor stays as it is.
    if (GetAmbient(DISPID_AMBIENT_FONT, &ambient) && ambient.vt == VT_DISPATCH && ReadFontDisp(ambient.pdispVal, &desc))
        WriteFontDisp(m_pFont, desc);
    VariantClear(&ambient);
}

// ---- persistence -------------------------------------------------------------

namespace {

template <class T>
void ReadKey(IPropertyBag* bag, const char16_t* name, VARTYPE vt, T* target, T fallback)
{
    VARIANT v;
    VariantInit(&v);
    // The type set here tells the bag what is wanted, and a value that comes back as another type
    // is treated like a missing key. T selects the VARIANT member to read, with anything but SHORT
    // and COLORREF taken from date, so a new T needs its own branch.
    v.vt = vt;
    if (SUCCEEDED(bag->Read(name, &v, nullptr)) && v.vt == vt) {
        if constexpr (std::is_same_v<T, SHORT>)
            *target = v.iVal;
        else if constexpr (std::is_same_v<T, COLORREF>)
            *target = static_cast<COLORREF>(v.lVal);
        else
            *target = v.date;
    } else {
        *target = fallback;
    }
    VariantClear(&v);
}

// Clears v after the write, so callers hand over a freshly made VARIANT and have nothing left to
// free.
void WriteKey(IPropertyBag* bag, const char16_t* name, VARIANT v)
{
    bag->Write(name, &v);
    VariantClear(&v);
}

} // namespace

HRESULT COstrelCalc::OnLoad(IPropertyBag* bag)
{
    ReadKey<DATE>(bag, u"DateValue", VT_DATE, &m_dateValue, Today());
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_DISPATCH;
        tagFONTDESCLITE desc;
        bool loaded = SUCCEEDED(bag->Read(u"Font", &v, nullptr)) && v.vt == VT_DISPATCH &&
                      ReadFontDisp(v.pdispVal, &desc);
        VariantClear(&v);
        // The font is looked for in the saved data first, then in the host's ambient font; if both
        // fail, m_pFont is left unchanged.
        if (!loaded) {
            VARIANT ambient;
            VariantInit(&ambient);
            loaded = GetAmbient(DISPID_AMBIENT_FONT, &ambient) && ambient.vt == VT_DISPATCH &&
                     ReadFontDisp(ambient.pdispVal, &desc);
            VariantClear(&ambient);
        }
        if (loaded)
            WriteFontDisp(m_pFont, desc);
    }
    ReadKey<COLORREF>(bag, u"DateColor", VT_I4, &m_crDate, 0xFFFFFF);
    ReadKey<COLORREF>(bag, u"YearColor", VT_I4, &m_crYear, 0x00FFFF);
    ReadKey<COLORREF>(bag, u"ArrowColor", VT_I4, &m_crArrow, 8438015);
    ReadKey<COLORREF>(bag, u"SelectedColor", VT_I4, &m_crSelected, 0xFFFFFF);
    // The fallback is 1 whether or not a picture was loaded, so it can replace the style chosen in
    // the constructor.
    ReadKey<SHORT>(bag, u"BackStyle", VT_I2, &m_nBackStyle, 1);
    ReadKey<COLORREF>(bag, u"BackColor", VT_I4, &m_crBack, 0);
    ReadKey<SHORT>(bag, u"MonthFontSize", VT_I2, &m_nMonthFontSize, 14);
    ReadKey<SHORT>(bag, u"DayFontSize", VT_I2, &m_nDayFontSize, 8);
    return S_OK;
}

// Names and types must agree with those in OnLoad, since ReadKey falls back to the default on a
// different type. The day marks in m_nExistDay and the window id in m_nParentWnd are not stored.
HRESULT COstrelCalc::OnSave(IPropertyBag* bag, bool)
{
    WriteKey(bag, u"DateValue", MakeDate(m_dateValue));
    WriteKey(bag, u"Font", MakeDispatch(m_pFont));
    WriteKey(bag, u"DateColor", MakeI4(static_cast<LONG>(m_crDate)));
    WriteKey(bag, u"YearColor", MakeI4(static_cast<LONG>(m_crYear)));
    WriteKey(bag, u"ArrowColor", MakeI4(static_cast<LONG>(m_crArrow)));
    WriteKey(bag, u"SelectedColor", MakeI4(static_cast<LONG>(m_crSelected)));
    WriteKey(bag, u"BackStyle", MakeI2(m_nBackStyle));
    WriteKey(bag, u"BackColor", MakeI4(static_cast<LONG>(m_crBack)));
    WriteKey(bag, u"MonthFontSize", MakeI2(m_nMonthFontSize));
    WriteKey(bag, u"DayFontSize", MakeI2(m_nDayFontSize));
    return S_OK;
}

// ---- members -----------------------------------------------------------------

bool COstrelCalc::PutDateParts(int year, int month, int day)
{
    DATE date;
    // On failure the old date stays and no notice goes out. On success the notice names DateValue,
    // whichever part was put.
    if (!DateSerial(year, month, day, &date))
        return false;
    m_dateValue = date;
    NotifyChanged(DISPID_DateValue);
    return true;
}

void COstrelCalc::Redraw()
{
    // Repaint only copies m_capture, so the capture has to come first.
    if (m_nBackStyle == 1)
        CaptureBackground();
    Repaint(true);
}

HRESULT COstrelCalc::InvokeMember(const CDispArgs& call, VARIANT* result, EXCEPINFO* excepInfo)
{
    const DISPID id = call.pMember->id;
    const bool get = call.wFlags == DISPATCH_PROPERTYGET;
    int y = 0, m = 0, d = 0;
    // The current date is split up front so that a put of one part, or a step in days, can reuse
    // the other parts.
    YmdFromDate(m_dateValue, &y, &m, &d);

    // Shared by the colour properties: a get returns the field, a put stores it, notifies under
    // the property's own id and redraws with the frame. shortProperty below does the same for
    // SHORT fields.
    auto colour = [&](COLORREF* field) -> HRESULT {
        if (get) {
            if (result)
                *result = MakeI4(static_cast<LONG>(*field));
            return S_OK;
        }
        *field = static_cast<COLORREF>(call.I4(0));
        NotifyChanged(id);
        Redraw();
        return S_OK;
    };
    auto shortProperty = [&](SHORT* field) -> HRESULT {
        if (get) {
            if (result)
                *result = MakeI2(*field);
            return S_OK;
        }
        *field = call.I2(0);
        NotifyChanged(id);
        Redraw();
        return S_OK;
    };

    switch (id) {
    case DISPID_GetExistDay: {
        const int i = call.I2(0);
        // The result is set before the range check, so a bad index leaves a 0 there next to the
        // exception.
        if (result)
            *result = MakeI2(0);
        if (i < 0 || i > 30)
            return RaiseException(excepInfo, CTL_E_SUBSCRIPTOUTOFRANGE, "Subscript out of range", "Zandrik");
        if (result)
            *result = MakeI2(m_nExistDay[i]);
        return S_OK;
    }
    case DISPID_SetExistDay: {
        const int i = call.I2(0);
        if (i < 0 || i > 30)
            return RaiseException(excepInfo, CTL_E_SUBSCRIPTOUTOFRANGE, "Subscript out of range", "Zandrik");
        // Index 0 stands for day 1 and 30 for day 31, as DayColor reads it. Nothing is drawn here;
        // the marks show at the next Repaint, for instance through the Redraw member.
        m_nExistDay[i] = call.I2(1);
        return S_OK;
    }
    case DISPID_DateValue:
        if (get) {
            if (result)
                *result = MakeDate(m_dateValue);
            return S_OK;
        }
        // Puts of DateValue, YY, MM and DD store and notify without drawing; the face follows at
        // the next Repaint.
        m_dateValue = call.args[0].date;
        NotifyChanged(DISPID_DateValue);
        return S_OK;
    case DISPID_YY:
    case DISPID_MM:
    case DISPID_DD: {
        const int part = id == DISPID_YY ? y : id == DISPID_MM ? m : d;
        if (get) {
            if (result)
                *result = MakeI2(static_cast<SHORT>(part));
            return S_OK;
        }
        const int v = call.I2(0);
        // The new part replaces its old value and DateSerial carries the rest: MM = 13 on 15 May
        // 2024 gives 15 January 2025. A result outside the valid years is reported as an overflow.
        if (!PutDateParts(id == DISPID_YY ? v : y, id == DISPID_MM ? v : m, id == DISPID_DD ? v : d))
            return DISP_E_OVERFLOW;
        return S_OK;
    }
    case DISPID_Font:
        if (get) {
            if (result)
                *result = MakeDispatch(m_pFont);
            return S_OK;
        } else {
            tagFONTDESCLITE desc;
            if (!call.args[0].pdispVal || !ReadFontDisp(call.args[0].pdispVal, &desc))
                return E_INVALIDARG;
            // The values are copied into the control's own font object, which stays the same
            // object. Once there is a window to paint, Repaint then overwrites its size and weight
            // with the day settings.
            WriteFontDisp(m_pFont, desc);
            NotifyChanged(DISPID_Font);
            Repaint(false);
            return S_OK;
        }
    case DISPID_DateUpDown: {
        // Steps in days: a week back, a week on, a day on, a day back. From 31 December 2024,
        // index 1 asks for day 38, which DateSerial turns into 7 January 2025.
        static constexpr int kDelta[4] = {-7, 7, 1, -1};
        const int index = call.I2(0);
        // Another index leaves the date alone, yet the face is still repainted and Click still
        // fires.
        if (index >= 0 && index <= 3)
            PutDateParts(y, m, d + kDelta[index]);
        Repaint(false);
        FireEvent(DISPID_Click);
        return S_OK;  // the result stays an empty VARIANT
    }
    case DISPID_DateValue2:
        if (get) {
            if (result)
                *result = MakeBstr(DateText(m_dateValue));
            return S_OK;
        } else {
            DATE date;
            // Text that gives no valid date is ignored: the call succeeds, the date stays and no
            // notice is sent.
            if (!DateFromText(call.Utf8(0), &date))
                return S_OK;
            m_dateValue = date;
            NotifyChanged(DISPID_DateValue2);
            Repaint(false);
            return S_OK;
        }
    case DISPID_ParentWnd:
        if (get) {
            if (result)
                *result = MakeI4(m_nParentWnd);
        } else {
            // Only stored here; CaptureBackground uses it the next time it runs.
            m_nParentWnd = call.I4(0);
        }
        return S_OK;
    case DISPID_DateColor: return colour(&m_crDate);
    case DISPID_YearColor: return colour(&m_crYear);
    case DISPID_ArrowColor: return colour(&m_crArrow);
    case DISPID_SelectedColor: return colour(&m_crSelected);
    case DISPID_BackColor: return colour(&m_crBack);
    case DISPID_Redraw:
        Redraw();
        return S_OK;
    case DISPID_BackStyle: return shortProperty(&m_nBackStyle);
    case DISPID_MonthFontSize: return shortProperty(&m_nMonthFontSize);
    case DISPID_DayFontSize: return shortProperty(&m_nDayFontSize);
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

// ---- drawing -----------------------------------------------------------------

QFont COstrelCalc::MonthFont() const
{
    tagFONTDESCLITE desc;
    ReadFontDisp(m_pFont, &desc);
    // cySize counts in ten-thousandths of a point, so 14 becomes 140000. Size and weight are both
    // replaced, which is why the day settings that Repaint leaves in m_pFont do not reach the
    // month font.
    desc.cySize = static_cast<LONGLONG>(ClampFontSize(m_nMonthFontSize)) * 10000;
    desc.sWeight = 700;
    return QFontOf(desc);
}

QFont COstrelCalc::DayFont() const
{
    tagFONTDESCLITE desc;
    ReadFontDisp(m_pFont, &desc);
    desc.cySize = static_cast<LONGLONG>(ClampFontSize(m_nDayFontSize)) * 10000;
    desc.sWeight = 400;
    return QFontOf(desc);
}

tagTEXTMEASURE COstrelCalc::Measure(const QFont& font) const
{
    QFontMetrics fm(font);
    // The metrics are captured by value because the functions outlive this call. Height is that of
    // the font's line and does not depend on the text.
    return {[fm](std::string_view s) { return fm.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<int>(s.size()))); },
            [fm](std::string_view) { return fm.height(); }};
}

COLORREF COstrelCalc::DayColor(int day) const
{
    // The range check comes before the index, as m_nExistDay is read at day - 1. Any mark of 1 or
    // more gives kDataColor.
    return day >= 1 && day <= 31 && m_nExistDay[day - 1] >= 1 ? kDataColor : m_crDate;
}

void COstrelCalc::CaptureBackground()
{
    if (!m_pWindow)
        return;
    const QSize size = m_pWindow->size();
    if (size.isEmpty())
        return;
    // QWidget::find knows only widgets of this process, so a null result for a nonzero id means a
    // foreign window. Going through uint32 keeps a negative LONG from being sign-extended into a
    // different wide id.
    QWidget* container = m_nParentWnd ? QWidget::find(static_cast<WId>(static_cast<std::uint32_t>(m_nParentWnd)))
                                      : nullptr;
    QImage capture;
    if (container) {
        // An in-process container draws itself and its other children, without us.
        const QPoint offset = m_pWindow->mapToGlobal(QPoint(0, 0)) - container->mapToGlobal(QPoint(0, 0));
        capture = QImage(size, QImage::Format_RGB32);
        capture.fill(gdi::ToQColor(m_crBack));
        QPainter p(&capture);
        // Draws the part of the container that lies under this window. DrawChildren is left out so
        // that this control is not drawn along with it; the loop adds the other children.
        container->render(&p, QPoint(0, 0), QRegion(QRect(offset, size)), QWidget::DrawWindowBackground);
        for (QObject* child : container->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            // Skipping m_pWindow keeps the old face out of its own background; separate top-level
            // windows and hidden children do not belong there either.
            if (!w || w == m_pWindow || w->isWindow() || !w->isVisible())
                continue;
            // The child's position in the container minus our offset is its place in the capture.
            w->render(&p, w->pos() - offset, QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // A foreign window is read from the screen under us; 0 reads the screen itself.
        const QPoint at = m_pWindow->mapToGlobal(QPoint(0, 0));
        QPixmap grabbed;
        if (m_nParentWnd) {
            QWindow* foreign = QWindow::fromWinId(static_cast<WId>(static_cast<std::uint32_t>(m_nParentWnd)));
            if (foreign) {
                const QPoint offset = at - foreign->mapToGlobal(QPoint(0, 0));
                grabbed = screen->grabWindow(foreign->winId(), offset.x(), offset.y(), size.width(), size.height());
                delete foreign;
            }
        } else {
            grabbed = screen->grabWindow(0, at.x(), at.y(), size.width(), size.height());
        }
        // A grab of another size, as a scaled screen can give, would not line up with the face and
        // is dropped.
        if (!grabbed.isNull() && grabbed.size() == size)
            capture = grabbed.toImage().convertToFormat(QImage::Format_RGB32);
    }
    // A failed attempt keeps the previous capture.
    if (!capture.isNull())
        m_capture = capture;
}

void COstrelCalc::Repaint(bool withFrame)
{
    if (!m_pWindow)
        return;
    const int SW = m_pWindow->width(), SH = m_pWindow->height();
    if (SW <= 0 || SH <= 0)
        return;
    // A new image has undefined pixels, so it is filled before anything else is drawn on it.
    if (m_face.size() != QSize(SW, SH)) {
        m_face = QImage(SW, SH, QImage::Format_RGB32);
        m_face.fill(gdi::ToQColor(m_crBack));
    }
    QPainter p(&m_face);
    // 1. Background.
    if (m_nBackStyle == 0) {
        // The picture is drawn unscaled at the top left, and the back colour shows wherever it
        // does not reach.
        p.fillRect(0, 0, SW, SH, gdi::ToQColor(m_crBack));
        if (!m_picture.isNull())
            p.drawImage(0, 0, m_picture);
    } else if (!m_capture.isNull()) {
        p.drawImage(0, 0, m_capture);
    }
    // 2-3. Month font, layout, arrows.
    const QFont monthFont = MonthFont();
    const QFont dayFont = DayFont();
    // Layout and grid are rebuilt on each repaint and kept in members, so a later click is tested
    // against what was last drawn.
    m_layout = ComputeLayout(SW, SH, Measure(monthFont), Measure(dayFont));
    int y = 0, m = 0, d = 0;
    YmdFromDate(m_dateValue, &y, &m, &d);
    m_grid = ComputeGrid(y, m);
    m_bHaveLayout = true;
    p.setPen(Qt::NoPen);
    p.setBrush(gdi::ToQColor(m_crArrow));
    for (const POINT* arrow : {m_layout.leftArrow, m_layout.rightArrow}) {
        const QPoint pts[3] = {{arrow[0].x, arrow[0].y}, {arrow[1].x, arrow[1].y}, {arrow[2].x, arrow[2].y}};
        p.drawPolygon(pts, 3, Qt::OddEvenFill);
    }
    p.setBrush(Qt::NoBrush);
    // 4. Weekday row.
    static const char* kLetters[7] = {"S", "M", "T", "W", "T", "F", "S"};
    for (int i = 0; i < 7; ++i) {
        // Sunday shares the colour of marked days. A COLORREF keeps red in its low byte, so
        // Saturday's 0xFF0000 is blue.
        const COLORREF c = i == 0 ? kDataColor : i == 6 ? 0xFF0000 : m_crDate;
        DrawTextAt(p, dayFont, m_layout.weekday[i].x, m_layout.weekday[i].y, QString::fromLatin1(kLetters[i]), c);
    }
    // 6. Header.
    DrawTextAt(p, monthFont, m_layout.nYearX, m_layout.nHeaderY, QString::asprintf("%04d", y), m_crYear);
    DrawTextAt(p, monthFont, m_layout.nMonthX, m_layout.nHeaderY, QString::asprintf("%02d", m), m_crDate);
    // 7. Days of the shown month, and the frame.
    for (int i = 0; i < 42; ++i) {
        // Cells of the neighbouring months stay blank although the grid holds their numbers.
        if (m_grid.month[i] != CellMonth::Shown)
            continue;
        const int day = m_grid.nDay[i];
        const POINT at = DayTextPosition(m_layout, i, day);
        DrawTextAt(p, dayFont, at.x, at.y, QString::number(day), DayColor(day));
        if (withFrame && day == d)
            gdi::DrawEdge(p, FrameRect(m_layout.cells[i], false), gdi::BDR_RAISEDOUTER, gdi::BF_RECT | gdi::BF_SOFT);
    }
    p.end();
    // 8. The font is left at the day settings: only its face and the like stay the host's.
    tagFONTDESCLITE desc;
    if (ReadFontDisp(m_pFont, &desc)) {
        desc.cySize = static_cast<LONGLONG>(ClampFontSize(m_nDayFontSize)) * 10000;
        desc.sWeight = 400;
        WriteFontDisp(m_pFont, desc);
    }
    // Asks Qt for a paint event, which copies the finished face to the window.
    m_pWindow->update();
}

void COstrelCalc::OnShown()
{
    if (m_nBackStyle == 1)
        CaptureBackground();
    Repaint(true);
}

void COstrelCalc::OnResized()
{
    // A new size covers another part of the background, so the capture is taken again as well.
    OnShown();
}

void COstrelCalc::OnMouseDown(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton || !m_pWindow)
        return;
    // In an all-zero layout the arrows shrink to a single point, all products in PointInTriangle
    // become 0 and a click would count as the left arrow, so a layout is made first.
    if (!m_bHaveLayout)
        Repaint(true);
    // An event handler may drop the host's last reference to the control; this one keeps it alive
    // until the end of the method.
    AddRef();
    const tagCALHIT hit = HitTest(m_layout, m_grid, x, y);
    int yy = 0, mm = 0, dd = 0;
    YmdFromDate(m_dateValue, &yy, &mm, &dd);
    if (hit.kind == HitKind::LeftArrow || hit.kind == HitKind::RightArrow) {
        PutDateParts(yy, mm + (hit.kind == HitKind::LeftArrow ? -1 : 1), dd);
        Repaint(true);
        // The date is split again because the step can cross a year: month 13 of 2024 is sent to
        // the host as 2025 and 1.
        YmdFromDate(m_dateValue, &yy, &mm, &dd);
        const VARIANT args[2] = {MakeI2(static_cast<SHORT>(yy)), MakeI2(static_cast<SHORT>(mm))};
        FireEvent(DISPID_MonthClick, args, 2);
    } else if (hit.kind == HitKind::Day) {
        // Clears the old frame while the date is still the old one. The month does not change, so
        // the cell index from HitTest remains right for the new frame.
        Repaint(false);
        {
            // The block ends the painter before the event fires, since a handler may call Redraw
            // and open another painter on the same image.
            QPainter p(&m_face);
            gdi::DrawEdge(p, FrameRect(m_layout.cells[hit.nCell], true), gdi::BDR_RAISEDOUTER,
                          gdi::BF_RECT | gdi::BF_SOFT);
            const POINT at = DayTextPosition(m_layout, hit.nCell, hit.nDay);
            DrawTextAt(p, DayFont(), at.x, at.y, QString::number(hit.nDay), DayColor(hit.nDay));
        }
        m_pWindow->update();
        // The date is set before Click fires, so a handler that reads it gets the clicked day.
        PutDateParts(yy, mm, hit.nDay);
        FireEvent(DISPID_Click);
    }
    // This may delete the object, so no member may be touched after it.
    Release();
}

} // namespace zandrik
