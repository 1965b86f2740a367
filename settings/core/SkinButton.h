#pragma once

// The one button class of the settings program: push button, check box or
// radio button, painted entirely from pieces of a skin picture.
//
// Towards its window it behaves as a Windows button: BN_CLICKED through
// CSkinWindowBase::OnCommand when a press is released over it; a push button
// also reports every press (1), release (2, wherever it happens) and mouse
// move (3) as NM_SKINACTION with a tagBUTTONACTION. Check boxes and radio
// buttons change state only when released over themselves or by the space
// key; a radio button that becomes checked unchecks (through a queued call,
// as the posted WM_RADIO_UNCHECK did) every sibling button that is checked
// and carries the same group value. A program's SetCheck raises no BN_CLICKED.

#include "ControlFont.h"
#include "SkinButtonModel.h"
#include "SkinDefs.h"
#include "WinTypes.h"

#include <QAbstractButton>
#include <QFont>
#include <QImage>
#include <QRegion>

#include <string>

class CSkinButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CSkinButton(QWidget* parent = nullptr);
    ~CSkinButton() override;

    // Creation: the text may be empty; the rectangle is in parent coordinates.
    win::BOOL Create(const char* text, win::RECT rect, QWidget* parent, win::UINT id);
    win::BOOL CreateCheckBox(const char* text, win::RECT rect, QWidget* parent, win::UINT id, int group);
    win::BOOL CreateRadio(const char* text, win::RECT rect, QWidget* parent, win::UINT id, int group);
    // The shared path: the kind comes from the style bits (BS_AUTOCHECKBOX,
    // BS_AUTORADIOBUTTON, else push); WS_VISIBLE shows the button.
    win::BOOL CreateWithStyle(const char* text, win::RECT rect, QWidget* parent, win::UINT id, win::DWORD style);

    // Push faces: rectangles of the skin picture, each may be null. drawMode
    // 0 draws faces at their own size (a mask then shapes and sizes the
    // button), 1 stretches them to the button, 2 tiles them.
    void SetBitmaps(const QImage* skin, const win::RECT* normal, const win::RECT* pressed = nullptr,
                    const win::RECT* disabled = nullptr, const win::RECT* mask = nullptr,
                    const win::RECT* hover = nullptr, const win::RECT* focus = nullptr, short drawMode = 0);
    // Check or radio pictures; nothing happens without checked and unchecked.
    // alignment 11 puts the picture left of the caption, anything else right;
    // placement, when given, is {x, y, width, height}.
    void SetCheckBitmaps(const QImage* skin, const win::RECT* checked, const win::RECT* unchecked,
                         const win::RECT* checkedDisabled = nullptr, const win::RECT* uncheckedDisabled = nullptr,
                         const win::RECT* mask = nullptr, short alignment = skinbutton::ALIGN_PICTURE_LEFT,
                         const win::RECT* placement = nullptr);

    // The caption font: a font the caller keeps alive, or one made from a
    // LOGFONT and owned by the button. Redraw repaints without erasing.
    void SetFont(const QFont* font, win::BOOL redraw) { m_font.Set(font, redraw); }
    void SetLogFont(const win::LOGFONTA* lf, win::BOOL redraw) { m_font.SetLog(lf, redraw); }

    // BM_SETCHECK / BM_GETCHECK / BM_SETSTATE / BM_GETSTATE.
    void SetCheck(int check);
    int GetCheck() const { return m_bChecked ? BST_CHECKED : BST_UNCHECKED; }
    void SetState(win::BOOL pushed);
    win::BOOL GetState() const { return isDown() ? win::TRUE : win::FALSE; }
    // WM_RADIO_UNCHECK: a checked button of that group value unchecks itself.
    void RadioUncheck(int group);

    void SetWindowText(const char* text);
    std::string GetWindowText() const;

    int GetButtonKind() const { return m_nButtonKind; }
    int GetGroup() const { return m_nGroup; }
    int GetPictureKind() const { return m_nPictureKind; }
    short GetDrawMode() const { return m_nDrawMode; }
    short GetCheckAlignment() const { return m_nCheckAlign; }
    win::RECT GetCheckRect() const { return m_rcCheck; }
    bool IsHovering() const { return m_bHovering; }
    bool IsPressed() const { return m_bPressed; }
    const QRegion& GetWindowRegion() const { return m_rgnWindow; }

    static constexpr win::COLORREF kTextColor = 0x000000;
    static constexpr win::COLORREF kDisabledTextColor = 0x6F6F6F;
    // How much of a face shows on a disabled button whose skin has no disabled face.
    static constexpr double kDimmedFaceOpacity = 0.4;

signals:
    // The same reports the window receives, for other listeners.
    void ButtonAction(int id, int action);
    void Command(int id, int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    enum { FACE_NORMAL, FACE_PRESSED, FACE_DISABLED, FACE_MASK, FACE_HOVER, FACE_FOCUS, FACE_COUNT };
    enum { CHECK_CHECKED, CHECK_UNCHECKED, CHECK_CHECKED_DISABLED, CHECK_UNCHECKED_DISABLED, CHECK_COUNT };

    void SendAction(int action, const QPoint& pos);
    void SendCommand(int code);
    void ToggleByUser();
    void DrawPush(QPainter& painter);
    void DrawCheck(QPainter& painter);
    void DrawFace(QPainter& painter, int face, const QRect& item);
    QFont CaptionFont() const;

    CControlFont m_font{this};
    win::RECT m_rcCheck{};
    QImage m_imgCheck[CHECK_COUNT];        // as cut from the skin
    QImage m_imgCheckMasked[CHECK_COUNT];  // with the mask applied
    bool m_bOwnCheckedDisabled = false;
    bool m_bOwnUncheckedDisabled = false;
    short m_nCheckAlign = skinbutton::ALIGN_PICTURE_LEFT;
    int m_nPictureKind = 0;  // 1 push faces, -1 check pictures, 0 nothing drawn
    int m_nGroup = 0;
    bool m_bChecked = false;
    int m_nButtonKind = skinbutton::KIND_PUSH;
    short m_nDrawMode = 0;
    bool m_bHovering = false;
    bool m_bPressed = false;
    QRegion m_rgnWindow;
    QImage m_imgFace[FACE_COUNT];
    QImage m_imgFaceMasked[FACE_COUNT];
    bool m_bPushFacesSet = false;
    bool m_bCheckFacesSet = false;
};
