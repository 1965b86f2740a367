#pragma once

// An edit box with its own text and back colours (the system's colours when
// disabled), a one-pixel border, and the Windows edit notifications through
// CSkinWindowBase::OnCommand: EN_CHANGE whenever the text changes, also when a
// program sets it (as WM_SETTEXT does), EN_SETFOCUS and EN_KILLFOCUS.
//
// ES_MULTILINE makes a several-line editor (WS_VSCROLL gives it a scroll bar);
// otherwise a single line with ES_PASSWORD, ES_READONLY, ES_NUMBER, ES_CENTER,
// ES_RIGHT, ES_UPPERCASE and ES_LOWERCASE honoured. SetLimitText counts bytes
// of the system's code page and never splits a character.
//
// Subclasses (numeric and masked edits) filter keys in OnKeyPress.

#include "WinTypes.h"

#include <QFont>
#include <QWidget>

#include <string>

class QLineEdit;
class QPlainTextEdit;
class QKeyEvent;

class CSkinEdit : public QWidget {
    Q_OBJECT
public:
    explicit CSkinEdit(QWidget* parent = nullptr);
    ~CSkinEdit() override;

    // style | WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP.
    win::BOOL Create(win::DWORD style, const win::RECT* rect, QWidget* parent, win::UINT id);
    void SetFont(const QFont* font, win::BOOL redraw);
    void SetLogFont(const win::LOGFONTA* lf, win::BOOL redraw);
    void SetTextColor(win::COLORREF colour);
    void SetBackColor(win::COLORREF colour);
    win::COLORREF GetTextColor() const { return m_crText; }
    win::COLORREF GetBackColor() const { return m_crBack; }

    void SetWindowText(const char* text);
    std::string GetWindowText() const;
    int GetWindowTextLength() const { return static_cast<int>(GetWindowText().size()); }
    // EM_LIMITTEXT: at most `bytes` bytes (0 = no limit of ours).
    void SetLimitText(int bytes);
    int GetLimitText() const { return m_nLimit; }
    void SetReadOnly(win::BOOL readOnly);
    void SetSel(int start, int end);
    void ReplaceSel(const char* text);
    win::DWORD GetStyle() const { return m_dwStyle; }

    // The inner editor (one of the two is null).
    QLineEdit* LineEdit() const { return m_pLine; }
    QPlainTextEdit* TextEdit() const { return m_pText; }

signals:
    void Command(int id, int code);

protected:
    // A key on its way to the editor; return true to swallow it.
    virtual bool OnKeyPress(QKeyEvent* event);
    // EN_UPDATE, reflected: the text changed and is about to be reported
    // with EN_CHANGE. A subclass may set the text again here.
    virtual void OnUpdate() {}
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SendCommand(int code);
    void ApplyColours();
    QWidget* Inner() const;

    QLineEdit* m_pLine = nullptr;
    QPlainTextEdit* m_pText = nullptr;
    win::COLORREF m_crBack = 0xFFFFFF;
    win::COLORREF m_crText = 0x000000;
    QFont m_fontOwn;
    win::DWORD m_dwStyle = 0;
    int m_nLimit = 0;
};
