#pragma once

// The drop-down list of every setup page: an ordinary combo box (items,
// selection, the dropped list are Qt's) whose closed face the control paints
// itself: a framed 24-pixel-high text field and an arrow box at the right,
// the arrow from the skin's pictures (kind 6) or painted as a red box with a
// black triangle, white while pressed.
//
// It is always a drop-down list of strings, whatever style the creator gave.
// Towards its window it behaves as a Windows combo box: CBN_SELCHANGE through
// OnCommand only when the user changes the selection (a program's SetCurSel
// sends nothing), CBN_DROPDOWN and CBN_CLOSEUP around the dropped list.
//
// The face text is drawn in the device context's default font (the System
// font); the font given with SetFont/SetLogFont applies to the dropped list.

#include "ControlDefs.h"
#include "WinTypes.h"

#include <QComboBox>
#include <QFont>
#include <QImage>

#include <string>

class CSkinCombo : public QComboBox {
    Q_OBJECT
public:
    explicit CSkinCombo(QWidget* parent = nullptr);
    ~CSkinCombo() override;

    // The rectangle's height includes the dropped list; the closed window is
    // the 24-pixel face at its top. CBS_SORT keeps the strings sorted.
    win::BOOL Create(win::DWORD style, const win::RECT* rect, QWidget* parent, win::UINT id);
    // Arrow pictures from the skin picture: without a normal one the arrow is
    // painted (returns FALSE); without a pressed one the normal one serves.
    win::BOOL SetBitmaps(const QImage* skin, const win::RECT* normal, const win::RECT* pressed, const win::RECT* mask);
    void SetFont(const QFont* font, win::BOOL redraw);
    void SetLogFont(const win::LOGFONTA* lf, win::BOOL redraw);
    void EnableCombo(win::BOOL enable);

    // The list box's messages; indices count from 0, CB_ERR (-1) on failure.
    int AddString(const char* text);
    int InsertString(int index, const char* text);
    int DeleteString(int index);  // returns the count left
    void ResetContent();
    int GetCount() const { return count(); }
    int GetCurSel() const;
    int SetCurSel(int index);  // no notification; out of range clears the selection
    int GetLBText(int index, std::string& text) const;
    std::string GetLBText(int index) const;
    int SetItemData(int index, win::DWORD_PTR data);
    win::DWORD_PTR GetItemData(int index) const;  // CB_ERR as DWORD_PTR when out of range
    int FindStringExact(int start, const char* text) const;
    int SelectString(int start, const char* text);  // a prefix, ignoring case; no notification
    std::string GetWindowText() const;

    int GetFaceMode() const { return m_nFaceMode; }
    bool IsPressed() const { return m_bPressed; }
    win::COLORREF GetBackColor() const { return m_crBack; }
    win::DWORD GetStyle() const { return m_dwStyle; }

    // Drops and closes the list (CBN_DROPDOWN, CBN_CLOSEUP).
    void showPopup() override;
    void hidePopup() override;

signals:
    void Command(int id, int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SendCommand(int code);
    void InsertQuietly(int at, const QString& text);
    static QFont DefaultDcFont();

    win::RECT m_rcArrow{};
    bool m_bPressed = false;
    win::COLORREF m_crBack;
    int m_nFaceMode = 0;
    QImage m_imgPressed;
    QImage m_imgNormal;
    QImage m_imgMask;
    QImage m_imgPressedMasked;
    QImage m_imgNormalMasked;
    QFont m_fontOwn;
    win::DWORD m_dwStyle = 0;
    bool m_bPopupShown = false;
};
