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
//
// An edit that feeds a field of a record can be told the field's rules (a byte
// limit, one line, a number range): a text that breaks them, typed, pasted or
// set by the program, is corrected in the edit itself before EN_CHANGE reports
// it, so the edit always shows what will be stored, and the user is told once
// (keys typed on against the same limit are not told again). CheckNumberFields refuses what cannot be corrected as it is
// typed (a number below a range above 0).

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
    // The field holds at most `bytes` bytes (0 = no rule): a longer text is
    // cut, the part just typed or pasted first, and skin text `textId` is
    // shown (767 formatted with the limit). Unlike SetLimitText, which refuses
    // the keys, nothing typed goes without a word.
    void SetFieldLimit(int bytes, int textId = kTextCut);
    // The field keeps one line (the settings file ends a value at a line
    // break): line breaks become blanks and the user is told.
    void SetOneLine(bool oneLine);
    // The field holds a whole number from `minimum` to `maximum`: only digits,
    // and a minus sign first when the range holds negatives, can be typed; a
    // number beyond the range (or below a range that holds 0) is set to the
    // nearer end and the user is told the range.
    void SetNumberRange(long long minimum, long long maximum);
    bool HasNumberRange() const { return m_bRange; }
    long long GetRangeMin() const { return m_nRangeMin; }
    long long GetRangeMax() const { return m_nRangeMax; }
    // The number shown, when the field holds one within its range (an empty
    // field holds 0).
    bool GetNumber(long long& value) const;
    void SetReadOnly(win::BOOL readOnly);
    void SetSel(int start, int end);
    void ReplaceSel(const char* text);
    win::DWORD GetStyle() const { return m_dwStyle; }

    // The inner editor (one of the two is null).
    QLineEdit* LineEdit() const { return m_pLine; }
    QPlainTextEdit* TextEdit() const { return m_pText; }

    static constexpr int kTextCut = 767;
    static constexpr const char* kMsgRange = "Enter a whole number from %lld to %lld.";
    static constexpr const char* kMsgRangeSet = "The number must be from %lld to %lld; it has been set to %lld.";
    static constexpr const char* kMsgOneLine = "The text may hold one line only; its lines have been joined.";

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
    enum class ENotice { None, OneLine, Range, Cut };
    void OnTextChanged();
    // The text the field's rules make of `text`, the caret after the part
    // just entered, and what the user is to be told.
    QString Corrected(const QString& text, int& caret, ENotice& notice) const;
    void Tell(ENotice notice);
    QString InnerText() const;
    int InnerCaret() const;
    void SetInnerText(const QString& text, int caret);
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
    int m_nFieldLimit = 0;
    int m_nCutTextId = kTextCut;
    bool m_bOneLine = false;
    bool m_bRange = false;
    long long m_nRangeMin = 0;
    long long m_nRangeMax = 0;
    bool m_bCorrecting = false;
    bool m_bTold = false;  // the last change was corrected and the user told
    QString m_strReported;  // the text the last EN_CHANGE reported
};

// Before a window stores its fields: every enabled number field in it must
// hold a number within its range; the first that does not gets the focus and
// a message naming its range. Returns whether all of them do.
bool CheckNumberFields(QWidget* window);
