/*
 * Shows a progress bar with a colour gradient and optional text, either plain or as a snake whose
 * tail follows its head. Calls that move the position try MoveSnake first and fall back to
 * SetPosInRange, which clamps, stores and asks for a repaint. paintEvent copies the state into one
 * tagGRADIENTDRAW, leaves the arithmetic to the gradient functions, and draws background, strips
 * and text in that order into a memory context.
 */
#include "GradientProgress.h"

#include "BkModeGuard.h"
#include "FontGuard.h"
#include "Gdi.h"
#include "MemoryDC.h"
#include "SkinDefs.h"
#include "SkinWindow.h"
#include "SkinWindowBase.h"
#include "TextAlignGuard.h"
#include "TextColorGuard.h"

#include <QPainter>

#include <algorithm>

// Two equal colours make a single strip, so the bar is plain until SetBarColor is called.
CGradientProgress::CGradientProgress(QWidget* parent)
    : QWidget(parent),
      m_arrBarColors{gdi::GetSysColor(gdi::COLOR_ACTIVECAPTION), gdi::GetSysColor(gdi::COLOR_ACTIVECAPTION)},
      m_crBackground(gdi::GetSysColor(gdi::COLOR_BTNFACE)),
      m_crTextOnBar(gdi::GetSysColor(gdi::COLOR_CAPTIONTEXT)),
      m_crTextOffBar(gdi::GetSysColor(gdi::COLOR_BTNTEXT))
{
}

CGradientProgress::~CGradientProgress() = default;

win::BOOL CGradientProgress::Create(win::DWORD style, const win::RECT* rect, QWidget* parent, win::UINT id)
{
    if (!parent || !rect)
        return win::FALSE;
    setParent(parent);
    SetDlgCtrlID(this, static_cast<int>(id));
    setGeometry(gdi::ToQRect(*rect));
    m_dwStyle = style;
    setVisible((style & WS_VISIBLE) != 0);
    return win::TRUE;
}

void CGradientProgress::ModifyStyle(win::DWORD remove, win::DWORD add)
{
    // A bit named in both arguments ends up set.
    m_dwStyle = (m_dwStyle & ~remove) | add;
    update();
}

void CGradientProgress::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
    // The bounds may come in either order, but std::clamp needs the smaller one first.
    m_nPos = std::clamp(m_nPos, std::min(lower, upper), std::max(lower, upper));
    update();
}

int CGradientProgress::SetPosInRange(int pos)
{
    const int old = m_nPos;
    m_nPos = std::clamp(pos, std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
    update();
    return old;
}

int CGradientProgress::SetPos(int pos)
{
    int result = 0;
    if (MoveSnake(result, pos, false))
        return result;
    return SetPosInRange(pos);
}

int CGradientProgress::OffsetPos(int delta)
{
    int result = 0;
    if (MoveSnake(result, delta, true))
        return result;
    return SetPosInRange(m_nPos + delta);
}

int CGradientProgress::SetStep(int step)
{
    const int old = m_nStep;
    m_nStep = step;
    return old;
}

int CGradientProgress::StepIt()
{
    int result = 0;
    if (MoveSnake(result, m_nStep, true))
        return result;
    // With 0..100 and step 10, 95 goes to 105 and wraps to 5; with step -10, 5 goes to -5 and
    // wraps to 95. SetPosInRange still clamps the result of a step larger than the range.
    int pos = m_nPos + m_nStep;
    // A plain bar starts again from the start when a step passes the end.
    if (pos > m_nUpper)
        pos = m_nLower + (pos - m_nUpper);
    else if (pos < m_nLower)
        pos = m_nUpper - (m_nLower - pos);
    return SetPosInRange(pos);
}

win::COLORREF CGradientProgress::SetBarColor(win::COLORREF wParam, win::COLORREF lParam)
{
    // lParam is the colour at the start and wParam the one at the end. A wParam of 0, which is
    // also black, means one colour for the whole bar.
    m_arrBarColors = {lParam, wParam ? wParam : lParam};
    update();
    return CLR_DEFAULT;
}

win::COLORREF CGradientProgress::SetBkColor(win::COLORREF colour)
{
    m_crBackground = colour;
    update();
    return CLR_DEFAULT;
}

void CGradientProgress::SetText(const char* text, win::DWORD textStyle)
{
    if (!text || !*text || textStyle == 0) {
        // No text or no style bits switch the text off and forget it; the other style bits stay.
        m_dwStyle &= ~GPS_TEXTMASK;
        m_strText.clear();
    } else {
        m_dwStyle = (m_dwStyle & ~GPS_TEXTMASK) | (textStyle & GPS_TEXTMASK);
        m_strText = text;
    }
    update();
}

void CGradientProgress::SetWindowText(const char* text)
{
    m_strText = text ? text : "";
    update();
}

void CGradientProgress::SetFont(const QFont* font, win::BOOL redraw)
{
    // Just the pointer is kept, so the font must live as long as the bar uses it; null brings back
    // the fallbacks of TextFont. A QFont carries no angle, so an earlier escapement is dropped.
    m_pFont = font;
    m_nEscapement = 0;
    if (redraw)
        update();
}

void CGradientProgress::SetLogFont(const win::LOGFONTA* lf, win::BOOL redraw)
{
    if (!lf)
        return;
    m_fontOwn = gdi::FontFromLogFont(*lf);
    m_pFont = &m_fontOwn;
    m_nEscapement = lf->lfEscapement;
    if (redraw)
        update();
}

QFont CGradientProgress::TextFont() const
{
    if (m_pFont)
        return *m_pFont;
    if (auto* window = dynamic_cast<CSkinWindow*>(parentWidget()))
        return *window->GetFont();
    return font();
}

win::BOOL CGradientProgress::MoveSnake(int& result, int value, bool relative)
{
    if (!(m_dwStyle & GPS_SNAKE))
        return win::FALSE;
    const gradient::tagSNAKESTEP step =
        gradient::MoveSnake(m_nPos, m_nSnakeTail, m_nSnakeLength, m_nLower, m_nUpper, value, relative);
    if (step.bToggleReverse)
        m_dwStyle ^= GPS_REVERSE;
    m_nSnakeTail = step.nTail;
    // The head may lie beyond m_nUpper; the position is then clamped while the tail keeps moving,
    // and the next relative step recovers the head from the tail. The caller's result receives the
    // previous position.
    result = SetPosInRange(step.nHead);
    return win::TRUE;
}

void CGradientProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CDC screen(&painter);
    const win::RECT client = gdi::FromQRect(rect());
    CMemoryDC dc(&screen, client);
    dc.FillSolidRect(client, m_crBackground);
    tagGRADIENTDRAW info{&dc, m_dwStyle, client, m_nPos, m_nLower, m_nUpper};
    const gradient::tagBARRANGES ranges = gradient::BarRanges(info, m_nSnakeTail);
    if (!ranges.bDraw)
        return;
    DrawMultiGradient(info, ranges.rcGradient, ranges.rcFilled);
    DrawBarText(info, ranges.rcFull, ranges.rcFilled);
}

void CGradientProgress::DrawMultiGradient(const tagGRADIENTDRAW& info, const win::RECT& gradientRange,
                                          const win::RECT& clip)
{
    const auto segments = gradient::GradientSegments(gradientRange, clip, static_cast<int>(m_arrBarColors.size()));
    for (const gradient::tagSEGMENT& s : segments)
        DrawGradient(info, s.rcSegment, s.rcCut, m_arrBarColors[static_cast<std::size_t>(s.nIndex)],
                     m_arrBarColors[static_cast<std::size_t>(s.nIndex + 1)]);
}

void CGradientProgress::DrawGradient(const tagGRADIENTDRAW& info, const win::RECT& segment, const win::RECT& cut,
                                     win::COLORREF a, win::COLORREF b)
{
    if (!info.pDC)
        return;
    std::vector<gradient::tagFILL> fills;
    // Below 8 bits a pixel this yields a single strip in colour a.
    gradient::GradientFills(info, segment, cut, a, b, info.pDC->GetBitsPerPixel(), fills);
    for (const gradient::tagFILL& fill : fills)
        info.pDC->FillSolidRect(fill.rc, fill.cr);
}

void CGradientProgress::DrawBarText(const tagGRADIENTDRAW& info, const win::RECT& full, const win::RECT& filled)
{
    CDC* dc = info.pDC;
    if (!dc || !(info.dwStyle & GPS_TEXTMASK))
        return;
    const std::string text = gradient::BarText(info.dwStyle, m_strText, info.nPos, info.nLower, info.nUpper);
    if (text.empty())
        return;
    const QString shown = gdi::FromAnsi(text);
    // The font must be selected before GetTextExtent below, which measures with the context's
    // font.
    CFontGuard font(dc, TextFont(), m_nEscapement);
    CTextColorGuard colour(dc, m_crTextOnBar);
    CBkModeGuard mode(dc, TRANSPARENT);
    CTextAlignGuard align(dc, TA_BOTTOM | TA_CENTER);
    const win::POINT windowOrigin{0, 0};
    const gradient::tagESCAPEMENT escapement = gradient::Escapement(m_nEscapement, dc->GetTextExtent(shown));
    const gradient::tagTEXTPLAN plan =
        gradient::TextPlan(info, full, filled, escapement, m_crTextOnBar, m_crTextOffBar);
    if (plan.parts.empty())
        return;
    // With the origin on the reference point, DrawClippedText can draw at 0, 0. The text is drawn
    // once per part and the clip shows just that part, so a letter may change colour in its
    // middle.
    const win::POINT oldViewport = dc->SetViewportOrg(plan.ptOrigin.x, plan.ptOrigin.y);
    for (const gradient::tagTEXTPART& part : plan.parts) {
        dc->SetTextColor(part.cr);
        DrawClippedText(info, part.rcRange, shown, windowOrigin);
    }
    // A clip left on would cut later drawing in this context.
    dc->SelectClipRect(nullptr);
    dc->SetViewportOrg(oldViewport.x, oldViewport.y);
}

void CGradientProgress::DrawClippedText(const tagGRADIENTDRAW& info, const win::RECT& range, const QString& text,
                                        const win::POINT& windowOrigin)
{
    if (!info.pDC)
        return;
    // MapRange gives client pixels and SelectClipRect takes out the viewport origin itself, so the
    // origin set by DrawBarText must not be subtracted here.
    const win::RECT clip = gdi::OffsetRect(gradient::MapRange(info, range), -windowOrigin.x, -windowOrigin.y);
    info.pDC->SelectClipRect(&clip);
    info.pDC->TextOut(0, 0, text);
}
