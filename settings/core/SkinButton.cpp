/*
 * Turns Qt mouse, key and paint events into a skinned push button, check box or radio button that
 * reports to its window as a Windows control does. The bitmap setters cut the faces once and keep
 * raw and masked copies; painting then picks one by the button's state. Notices go out as a Qt
 * signal first and then to the parent window, with a guard pointer between them because a receiver
 * may delete the button. Check and radio state changes before QAbstractButton emits clicked, so a
 * BN_CLICKED handler already reads the new state.
 */
#include "SkinButton.h"

#include "Gdi.h"
#include "SkinWindowBase.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

using namespace skinbutton;

CSkinButton::CSkinButton(QWidget* parent) : QAbstractButton(parent)
{
    setMouseTracking(true);  // hover and action 3 follow every move, as WM_MOUSEMOVE does
    setFocusPolicy(Qt::StrongFocus);
    // Mouse and keyboard clicks both end in this signal, so one connection reports both.
    connect(this, &QAbstractButton::clicked, this, [this] { SendCommand(BN_CLICKED); });
}

CSkinButton::~CSkinButton() = default;

win::BOOL CSkinButton::Create(const char* text, win::RECT rect, QWidget* parent, win::UINT id)
{
    return CreateWithStyle(text, rect, parent, id, WS_CHILD | WS_VISIBLE);
}

win::BOOL CSkinButton::CreateCheckBox(const char* text, win::RECT rect, QWidget* parent, win::UINT id, int group)
{
    m_nGroup = group;
    return CreateWithStyle(text, rect, parent, id, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX);
}

win::BOOL CSkinButton::CreateRadio(const char* text, win::RECT rect, QWidget* parent, win::UINT id, int group)
{
    m_nGroup = group;
    return CreateWithStyle(text, rect, parent, id, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON);
}

win::BOOL CSkinButton::CreateWithStyle(const char* text, win::RECT rect, QWidget* parent, win::UINT id,
                                       win::DWORD style)
{
    if (!parent)
        return win::FALSE;
    setParent(parent);
    m_nButtonKind = KindFromStyle(style);
    SetDlgCtrlID(this, static_cast<int>(id));
    setText(gdi::FromAnsi(text));
    setGeometry(gdi::ToQRect(rect));
    // setParent hides a widget, so visibility is set last, once text and place are known.
    setVisible((style & WS_VISIBLE) != 0);
    return win::TRUE;
}

void CSkinButton::SetBitmaps(const QImage* skin, const win::RECT* normal, const win::RECT* pressed,
                             const win::RECT* disabled, const win::RECT* mask, const win::RECT* hover,
                             const win::RECT* focus, short drawMode)
{
    m_nPictureKind = 1;
    m_bPushFacesSet = true;
    const win::RECT* parts[FACE_COUNT] = {normal, pressed, disabled, mask, hover, focus};
    // A missing skin or part gives a null image, which the drawing code takes as "no such face".
    for (int i = 0; i < FACE_COUNT; ++i)
        m_imgFace[i] = skin && parts[i] ? gdi::CopyPart(*skin, *parts[i]) : QImage();
    m_nDrawMode = drawMode;

    const QImage& maskFace = m_imgFace[FACE_MASK];
    // Masking is done here once, not at every paint. The mask itself is stored unchanged.
    for (int i = 0; i < FACE_COUNT; ++i)
        m_imgFaceMasked[i] = maskFace.isNull() || i == FACE_MASK ? m_imgFace[i] : gdi::ApplyMask(m_imgFace[i], maskFace);

    if (!maskFace.isNull()) {
        m_rgnWindow = gdi::RegionFromMask(maskFace);
        // In mode 0 the button itself takes the mask's size and, unless the region is empty, its
        // shape; hitButton then refuses points outside that shape.
        if (m_nDrawMode == 0) {
            if (!m_rgnWindow.isEmpty())
                setMask(m_rgnWindow);
            resize(maskFace.size());
        }
    }
    update();
}

void CSkinButton::SetCheckBitmaps(const QImage* skin, const win::RECT* checked, const win::RECT* unchecked,
                                  const win::RECT* checkedDisabled, const win::RECT* uncheckedDisabled,
                                  const win::RECT* mask, short alignment, const win::RECT* placement)
{
    if (!checked || !unchecked)
        return;
    // The picture kind tells paintEvent which set to draw, so the setter called last wins.
    m_nPictureKind = -1;
    m_bCheckFacesSet = true;
    auto cut = [skin](const win::RECT* r) { return skin && r ? gdi::CopyPart(*skin, *r) : QImage(); };
    m_imgCheck[CHECK_CHECKED] = cut(checked);
    m_imgCheck[CHECK_UNCHECKED] = cut(unchecked);
    m_imgCheck[CHECK_CHECKED_DISABLED] = cut(checkedDisabled);
    m_imgCheck[CHECK_UNCHECKED_DISABLED] = cut(uncheckedDisabled);
    // Noted before the gaps are filled below; afterwards a borrowed picture could not be told from
    // a given one, and DrawCheck fades just the borrowed ones.
    m_bOwnCheckedDisabled = !m_imgCheck[CHECK_CHECKED_DISABLED].isNull();
    m_bOwnUncheckedDisabled = !m_imgCheck[CHECK_UNCHECKED_DISABLED].isNull();
    if (!m_bOwnCheckedDisabled)
        m_imgCheck[CHECK_CHECKED_DISABLED] = m_imgCheck[CHECK_CHECKED];
    if (!m_bOwnUncheckedDisabled)
        m_imgCheck[CHECK_UNCHECKED_DISABLED] = m_imgCheck[CHECK_UNCHECKED];
    const QImage maskPicture = cut(mask);
    // The mask is shared with the push faces.
    m_imgFace[FACE_MASK] = maskPicture;
    for (int i = 0; i < CHECK_COUNT; ++i)
        m_imgCheckMasked[i] = maskPicture.isNull() ? m_imgCheck[i] : gdi::ApplyMask(m_imgCheck[i], maskPicture);

    // The placement's right and bottom hold a width and a height: {4, 2, 16, 16} becomes the
    // rectangle 4, 2, 20, 18. Without a placement the checked picture's size at the top left
    // corner is used.
    if (placement)
        m_rcCheck = win::RECT{placement->left, placement->top, placement->left + placement->right,
                              placement->top + placement->bottom};
    else
        m_rcCheck = win::RECT{0, 0, m_imgCheck[CHECK_CHECKED].width(), m_imgCheck[CHECK_CHECKED].height()};
    m_nCheckAlign = alignment;
    update();
}

void CSkinButton::SetCheck(int check)
{
    // A push button cannot be checked, whatever is asked.
    m_bChecked = m_nButtonKind != KIND_PUSH && check != 0;
    if (m_nButtonKind == KIND_RADIO && m_bChecked && parentWidget()) {
        const int group = m_nGroup;
        for (QObject* child : parentWidget()->children()) {
            auto* sibling = qobject_cast<CSkinButton*>(child);
            if (!sibling || sibling == this)
                continue;
            // The siblings are told through the event loop, so two radio buttons of a group can
            // read as checked until it runs. The guard covers a sibling deleted before its call
            // arrives.
            QPointer<CSkinButton> target(sibling);
            QMetaObject::invokeMethod(
                sibling,
                [target, group] {
                    if (target)
                        target->RadioUncheck(group);
                },
                Qt::QueuedConnection);
        }
    }
    update();
}

void CSkinButton::RadioUncheck(int group)
{
    // The group is compared on arrival, so a button whose group has changed since the call was
    // queued is judged by its new one.
    if (m_bChecked && group == m_nGroup) {
        m_bChecked = false;
        update();
    }
}

void CSkinButton::SetState(win::BOOL pushed)
{
    // setDown changes the look without emitting pressed or clicked.
    setDown(pushed != 0);
    update();
}

void CSkinButton::SetWindowText(const char* text)
{
    setText(gdi::FromAnsi(text));
    update();
}

std::string CSkinButton::GetWindowText() const
{
    return gdi::ToAnsi(text());
}

void CSkinButton::SendAction(int action, const QPoint& pos)
{
    const int id = GetDlgCtrlID(this);
    // The record lives on the stack: the window may use it during OnNotify but must not keep the
    // pointer.
    tagBUTTONACTION record{id, pos.x(), pos.y(), 0, action};
    QPointer<CSkinButton> self(this);
    emit ButtonAction(id, action);
    // A slot may have deleted the button; from there on no member may be touched.
    if (!self)
        return;
    if (CSkinWindowBase* window = CSkinWindowBase::ParentOf(this))
        window->OnNotify(id, NM_SKINACTION, &record);
}

void CSkinButton::SendCommand(int code)
{
    const int id = GetDlgCtrlID(this);
    QPointer<CSkinButton> self(this);
    emit Command(id, code);
    if (!self)
        return;
    if (CSkinWindowBase* window = CSkinWindowBase::ParentOf(this))
        window->OnCommand(id, code);
}

void CSkinButton::ToggleByUser()
{
    // A check box flips, while a radio button is just set, so clicking a checked one leaves it
    // checked.
    if (m_nButtonKind == KIND_CHECK)
        SetCheck(m_bChecked ? BST_UNCHECKED : BST_CHECKED);
    else if (m_nButtonKind == KIND_RADIO)
        SetCheck(BST_CHECKED);
}

bool CSkinButton::hitButton(const QPoint& pos) const
{
    if (!rect().contains(pos))
        return false;
    // An empty mask means that no shape was set, and the whole rectangle counts.
    return mask().isEmpty() || mask().contains(pos);
}

void CSkinButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractButton::mousePressEvent(event);
        return;
    }
    if (m_bHovering)
        m_bHovering = false;  // the leave tracking is cancelled by a press
    QPointer<CSkinButton> self(this);
    // The action goes out before the base class marks the button down, so its receiver still sees
    // the button up.
    if (m_nButtonKind == KIND_PUSH)
        SendAction(BUTTONACTION_PRESSED, event->position().toPoint());
    if (!self)
        return;
    // The base class emits pressed, whose slots may delete the button as well, hence the second
    // test.
    QAbstractButton::mousePressEvent(event);
    if (!self)
        return;
    // Unlike isDown, this flag stays set while the pointer is dragged off the button with the left
    // button held.
    m_bPressed = true;
    update();
}

void CSkinButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractButton::mouseReleaseEvent(event);
        return;
    }
    // Must come before the base handler, which emits clicked. A release outside the shape leaves
    // the state alone, so dragging off cancels the click.
    if (m_nButtonKind != KIND_PUSH && m_bPressed && hitButton(event->position().toPoint()))
        ToggleByUser();
    m_bPressed = false;
    QPointer<CSkinButton> self(this);
    // Sent wherever the release happens, even outside the button, and ahead of the BN_CLICKED that
    // a release inside brings.
    if (m_nButtonKind == KIND_PUSH)
        SendAction(BUTTONACTION_RELEASED, event->position().toPoint());
    if (!self)
        return;
    // Kept last because a click handler may delete the button.
    QAbstractButton::mouseReleaseEvent(event);
}

void CSkinButton::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bPressed && (event->buttons() & Qt::LeftButton)) {
        QAbstractButton::mouseMoveEvent(event);  // the pushed look follows the pointer in and out
    } else if (!m_bHovering) {
        // Repaints on the first move alone; later moves find the flag set. Since a press clears
        // it, the hover look comes back with the first move after the release.
        m_bHovering = true;
        update();
    }
    // Nothing follows this call, so it needs no guard against deletion.
    if (m_nButtonKind == KIND_PUSH)
        SendAction(BUTTONACTION_MOVED, event->position().toPoint());
}

void CSkinButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a double click as this event only; the
    // button treats it as a second press (a WM_LBUTTONDBLCLK handled as a
    // WM_LBUTTONDOWN), so a quick second click acts as a click.
    mousePressEvent(event);
}

void CSkinButton::leaveEvent(QEvent* event)
{
    m_bHovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CSkinButton::keyPressEvent(QKeyEvent* event)
{
    // The state changes when the key goes down, while the base class emits clicked when it comes
    // up. Auto-repeat is left out, or a held space bar would keep flipping a check box.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_nButtonKind != KIND_PUSH)
        ToggleByUser();
    QAbstractButton::keyPressEvent(event);
}

void CSkinButton::focusOutEvent(QFocusEvent* event)
{
    // A press interrupted by losing the focus is forgotten, so a later release does not toggle.
    m_bPressed = false;
    QAbstractButton::focusOutEvent(event);
}

QFont CSkinButton::CaptionFont() const
{
    return m_font.Get();
}

void CSkinButton::paintEvent(QPaintEvent*)
{
    // With any other picture kind nothing is painted, the caption included.
    if (m_nPictureKind != 1 && m_nPictureKind != -1)
        return;
    QPainter painter(this);
    if (m_nPictureKind == 1)
        DrawPush(painter);
    else
        DrawCheck(painter);
}

void CSkinButton::DrawFace(QPainter& painter, int face, const QRect& item)
{
    const QImage& raw = m_imgFace[face];
    if (raw.isNull())
        return;
    // Tiling repeats the raw face, so the mask has no effect on the picture in this mode.
    if (m_nDrawMode == 2) {
        gdi::Tile(painter, raw, item);
        return;
    }
    gdi::Blit(painter, m_imgFaceMasked[face], item, m_nDrawMode == 1);
}

void CSkinButton::DrawPush(QPainter& painter)
{
    const QRect item = rect();
    tagPUSHFACES have;
    have.bNormal = !m_imgFace[FACE_NORMAL].isNull();
    have.bPressed = !m_imgFace[FACE_PRESSED].isNull();
    have.bDisabled = !m_imgFace[FACE_DISABLED].isNull();
    have.bHover = !m_imgFace[FACE_HOVER].isNull();
    have.bFocus = !m_imgFace[FACE_FOCUS].isNull();
    // The choice depends just on which faces exist and on the button's state; the code below
    // carries out its flags and decides nothing about the look.
    const tagFACECHOICE choice = ChoosePushFace(have, !isEnabled(), isDown(), m_bChecked, m_bHovering, hasFocus());

    win::RECT caption = gdi::FromQRect(item);
    // Without a mask the caption is centred on the normal face, not on the button: a face of 80 by
    // 24 on a button of 100 by 30 centres it at (40, 12) instead of (50, 15).
    if (m_imgFace[FACE_MASK].isNull() && have.bNormal)
        caption = win::RECT{0, 0, m_imgFace[FACE_NORMAL].width(), m_imgFace[FACE_NORMAL].height()};

    if (choice.bFill)
        painter.fillRect(item, gdi::ToQColor(gdi::GetSysColor(gdi::COLOR_BTNFACE)));
    if (choice.bFrame)
        gdi::DrawPushFrame(painter, item);
    // Saving and restoring keeps the fading to the face, so the caption is written at full
    // strength.
    painter.save();
    if (choice.bDim)
        painter.setOpacity(kDimmedFaceOpacity);
    switch (choice.face) {
    case EFace::Normal: DrawFace(painter, FACE_NORMAL, item); break;
    case EFace::Pressed: DrawFace(painter, FACE_PRESSED, item); break;
    case EFace::Disabled: DrawFace(painter, FACE_DISABLED, item); break;
    case EFace::Hover: DrawFace(painter, FACE_HOVER, item); break;
    case EFace::Focus: DrawFace(painter, FACE_FOCUS, item); break;
    case EFace::None: break;
    }
    painter.restore();
    // Moves the caption one pixel right and down.
    if (choice.bOffset)
        caption = gdi::OffsetRect(caption, 1, 1);
    if (text().isEmpty())
        return;
    painter.setFont(CaptionFont());
    painter.setPen(gdi::ToQColor(choice.bGrayText ? kDisabledTextColor : kTextColor));
    gdi::DrawText(painter, text(), &caption, gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
}

void CSkinButton::DrawCheck(QPainter& painter)
{
    const win::RECT item = gdi::FromQRect(rect());
    const ECheckPicture which =
        ChooseCheckPicture(!m_imgCheck[CHECK_UNCHECKED].isNull(), !isEnabled(), isDown(), m_bChecked);
    // The picture and the caption are placed from the same rectangle and alignment, so both calls
    // must be given the same values.
    const win::RECT place = CheckPicturePlace(item, m_rcCheck, m_nCheckAlign);
    const QRect target = gdi::ToQRect(place);
    // A disabled picture the skin did not give is the enabled one: faded, so
    // that the box still shows that it cannot be changed.
    const bool dim = (which == ECheckPicture::CheckedDisabled && !m_bOwnCheckedDisabled) ||
                     (which == ECheckPicture::UncheckedDisabled && !m_bOwnUncheckedDisabled);
    painter.save();
    if (dim)
        painter.setOpacity(kDimmedFaceOpacity);
    switch (which) {
    case ECheckPicture::Checked: gdi::Blit(painter, m_imgCheckMasked[CHECK_CHECKED], target, true); break;
    case ECheckPicture::Unchecked: gdi::Blit(painter, m_imgCheckMasked[CHECK_UNCHECKED], target, true); break;
    case ECheckPicture::CheckedDisabled:
        gdi::Blit(painter, m_imgCheckMasked[CHECK_CHECKED_DISABLED], target, true);
        break;
    case ECheckPicture::UncheckedDisabled:
        gdi::Blit(painter, m_imgCheckMasked[CHECK_UNCHECKED_DISABLED], target, true);
        break;
    case ECheckPicture::RaisedEdge: gdi::DrawRaisedEdge(painter, target); break;
    }
    painter.restore();
    if (text().isEmpty())
        return;
    painter.setFont(CaptionFont());
    painter.setPen(gdi::ToQColor(isEnabled() ? kTextColor : kDisabledTextColor));
    const win::RECT caption = CheckCaptionRect(item, m_rcCheck, m_nCheckAlign);
    // Measuring writes into the rectangle it is given, so it works on a copy; the untouched
    // caption area is still needed for centring.
    win::RECT measure = caption;
    const int height =
        gdi::DrawText(painter, text(), &measure, gdi::DT_CALCRECT | gdi::DT_WORDBREAK | gdi::DT_VCENTER);
    // DT_VCENTER centres single lines only in Windows, so a wrapped caption is centred as a block
    // by its measured height.
    win::RECT centred = CentreCaptionBlock(caption, height);
    gdi::DrawText(painter, text(), &centred, gdi::DT_WORDBREAK | gdi::DT_VCENTER);
}
