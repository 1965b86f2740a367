/*
 * Turns presses and timer ticks on an upper and a lower half into steps of a buddy's value, and
 * draws both halves. Press and timer go through OnDeltaPos to StepValue, which reads the buddy,
 * writes it back if the step is allowed, and then tells the listeners. The pressed flags set by
 * the mouse handlers steer both the repeat and the painting. Without a buddy a step changes no
 * value and tells nobody.
 */
#include "Spin.h"

#include "ControlDefs.h"
#include "Gdi.h"
#include "MemoryDC.h"
#include "NumEdit.h"
#include "NumEditRules.h"
#include "SkinDefs.h"
#include "SkinWindowBase.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// Leaves out the outermost pixels on all four sides: for a rectangle from 0 to 20, only 1 to 18
// counts.
bool StrictlyInside(const win::RECT& r, const QPoint& p)
{
    return p.x() > r.left && p.x() < r.right - 1 && p.y() > r.top && p.y() < r.bottom - 1;
}

} // namespace

CSpin::CSpin(QWidget* parent) : QWidget(parent)
{
    m_pTimers = CWindowTimers::Create(this, [this](win::UINT id) { OnTimer(id); });
}

CSpin::~CSpin() = default;

win::BOOL CSpin::Create(win::DWORD style, const win::RECT* rect, QWidget* parent, win::UINT id)
{
    if (!parent || !rect)
        return win::FALSE;
    setParent(parent);
    SetDlgCtrlID(this, static_cast<int>(id));
    setGeometry(gdi::ToQRect(*rect));
    // Taken here directly, because Qt holds back the resize event of a hidden widget until it is
    // shown.
    m_rcClient = gdi::FromQRect(QRect(QPoint(0, 0), size()));
    setVisible((style & WS_VISIBLE) != 0);
    return win::TRUE;
}

void CSpin::SetRange(float minimum, float maximum)
{
    m_fMin = minimum;
    m_fMax = maximum;
}

void CSpin::SetColors(win::COLORREF normalFace, win::COLORREF pressedFace, win::COLORREF normalArrow,
                      win::COLORREF pressedArrow)
{
    m_crNormalFace = normalFace;
    m_crPressedFace = pressedFace;
    m_crNormalArrow = normalArrow;
    m_crPressedArrow = pressedArrow;
    update();
}

void CSpin::SetBitmaps(const QImage* skin, const win::RECT* upNormal, const win::RECT* upPressed,
                       const win::RECT* downNormal, const win::RECT* downPressed)
{
    // The two normal parts decide the look; pressed parts alone leave the arrows painted.
    if (!upNormal && !downNormal) {
        m_nLook = LOOK_PAINTED;
        return;
    }
    m_nLook = LOOK_PICTURES;
    // A missing skin or part gives a null image, and the look is still LOOK_PICTURES.
    auto cut = [skin](const win::RECT* part) { return skin && part ? gdi::CopyPart(*skin, *part) : QImage(); };
    m_imgUpNormal = cut(upNormal);
    m_imgUpPressed = cut(upPressed);
    m_imgDownNormal = cut(downNormal);
    m_imgDownPressed = cut(downPressed);
    update();
}

void CSpin::StepValue(int delta)
{
    if (!m_pBuddy)
        return;
    const numedit::tagSTEP step = numedit::Step(m_pBuddy->GetValue(), delta, m_fStep, m_fMin, m_fMax);
    // Kept even when the step is refused, so it can differ from what the buddy holds.
    m_fLastValue = step.fValue;
    if (step.bApply)
        m_pBuddy->SetValue(step.fValue);
    const int id = GetDlgCtrlID(this);
    // A slot on Stepped may delete this control, so the guard is tested before any member is
    // touched again.
    QPointer<CSpin> self(this);
    emit Stepped(id);
    if (!self || !m_pOwner)
        return;
    if (CSkinWindowBase* owner = CSkinWindowBase::FromWidget(m_pOwner))
        owner->OnNotify(id, NM_SKINACTION, nullptr);
}

void CSpin::OnDeltaPos(int delta)
{
    m_nUpDownPos = numedit::UpDownPos(m_nUpDownPos, delta);
    StepValue(delta);
}

// Ticks are counted, not real time: the 20th tick gives 2000 and size 5, though with the longer
// first delay it comes about 2300 ms after the press. From the 50th tick the size is 20.
int CSpin::HeldDelta() const
{
    // Held longer, the up-down control steps faster.
    const int held = m_nHeldTicks * static_cast<int>(REPEAT_MS);
    const int size = held >= 5000 ? 20 : held >= 2000 ? 5 : 1;
    return m_nPressedHalf == 1 ? -size : size;
}

void CSpin::OnTimer(win::UINT id)
{
    if (id != TIMER_REPEAT)
        return;
    // Setting the same id again replaces the longer first delay with the repeat interval.
    m_pTimers->SetTimer(TIMER_REPEAT, REPEAT_MS);
    // Counts also while the pointer is off the half, so the speed-up carries on when it returns.
    ++m_nHeldTicks;
    // Only while the pointer is on the half first pressed.
    if ((m_nPressedHalf == 1 && m_bUpPressed) || (m_nPressedHalf == 2 && m_bDownPressed))
        OnDeltaPos(HeldDelta());
}

void CSpin::resizeEvent(QResizeEvent*)
{
    m_rcClient = gdi::FromQRect(QRect(QPoint(0, 0), size()));
}

void CSpin::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const numedit::tagSPINGEOMETRY g = numedit::SpinGeometry(m_rcClient);
    const int y = static_cast<int>(event->position().y());
    m_bButtonDown = true;
    // Only the height decides: whatever is not in the upper half counts as the lower one.
    const bool up = y >= m_rcClient.top && y < g.rcUp.bottom;
    m_bUpPressed = up;
    m_bDownPressed = !up;
    m_nPressedHalf = up ? 1 : 2;
    m_nHeldTicks = 0;
    update();
    // Started before the step, because the step can end in the deletion of this control.
    m_pTimers->SetTimer(TIMER_REPEAT, FIRST_DELAY_MS);
    OnDeltaPos(up ? -1 : 1);
}

void CSpin::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bButtonDown)
        return;
    const numedit::tagSPINGEOMETRY g = numedit::SpinGeometry(m_rcClient);
    const QPoint at = event->position().toPoint();
    // Leaving the half pauses the steps and coming back resumes them; the other half never takes
    // over, since m_nPressedHalf stays until the release.
    m_bUpPressed = m_nPressedHalf == 1 && StrictlyInside(g.rcUp, at);
    m_bDownPressed = m_nPressedHalf == 2 && StrictlyInside(g.rcDown, at);
    update();
}

void CSpin::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_bButtonDown = m_bUpPressed = m_bDownPressed = false;
    m_nPressedHalf = 0;
    m_pTimers->KillTimer(TIMER_REPEAT);
    update();
}

void CSpin::paintEvent(QPaintEvent*)
{
    if (m_rcClient.right <= m_rcClient.left)
        return;
    QPainter painter(this);
    CDC screen(&painter);
    const numedit::tagSPINGEOMETRY g = numedit::SpinGeometry(m_rcClient);
    if (m_nLook == LOOK_PICTURES) {
        CMemoryDC dc(&screen, m_rcClient);
        dc.StretchPicture(g.rcUp, m_bUpPressed ? m_imgUpPressed : m_imgUpNormal);
        // The frame goes over the picture, which would otherwise cover it.
        dc.FrameRect(g.rcUp, SKIN_FRAME_COLOR);
        dc.StretchPicture(g.rcDown, m_bDownPressed ? m_imgDownPressed : m_imgDownNormal);
        dc.FrameRect(g.rcDown, SKIN_FRAME_COLOR);
        return;
    }
    screen.Rectangle(g.rcUp, 0, m_bUpPressed ? m_crPressedFace : m_crNormalFace);
    const win::COLORREF upArrow = m_bUpPressed ? m_crPressedArrow : m_crNormalArrow;
    screen.Polygon(g.ptUp, 3, upArrow, upArrow);
    screen.Rectangle(g.rcDown, 0, m_bDownPressed ? m_crPressedFace : m_crNormalFace);
    const win::COLORREF downArrow = m_bDownPressed ? m_crPressedArrow : m_crNormalArrow;
    screen.Polygon(g.ptDown, 3, downArrow, downArrow);
}
