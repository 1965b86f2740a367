#pragma once

// A progress bar that paints itself: the filled part is a gradient through a
// list of colours, and a percentage, the position or its own text can be
// written centred on it in two colours (one over the filled part, one over
// the empty part). In snake mode (GPS_SNAKE) a segment of fixed length runs
// along the bar and turns at the ends.
//
// It keeps the progress bar's own rules: the position stays within the
// range, SetPos returns the previous position. A progress bar never
// notifies.

#include "ControlDefs.h"
#include "GradientModel.h"
#include "WinTypes.h"

#include <QFont>
#include <QWidget>

#include <string>
#include <vector>

class CGradientProgress : public QWidget {
    Q_OBJECT
public:
    explicit CGradientProgress(QWidget* parent = nullptr);
    ~CGradientProgress() override;

    // WS_VISIBLE shows it; PBS_VERTICAL and the GPS_ bits shape it.
    win::BOOL Create(win::DWORD style, const win::RECT* rect, QWidget* parent, win::UINT id);
    win::DWORD GetStyle() const { return m_dwStyle; }
    void ModifyStyle(win::DWORD remove, win::DWORD add);

    // The progress bar's messages.
    void SetRange(int lower, int upper);  // PBM_SETRANGE32; the position is kept inside
    void GetRange(int& lower, int& upper) const
    {
        lower = m_nLower;
        upper = m_nUpper;
    }
    int SetPos(int pos);        // PBM_SETPOS; returns the previous position
    int OffsetPos(int delta);   // PBM_DELTAPOS
    int SetStep(int step);      // PBM_SETSTEP; returns the previous step
    int StepIt();               // PBM_STEPIT; past the end it starts again from the start
    int GetPos() const { return m_nPos; }
    // PBM_SETBARCOLOR: the bar colours become lParam, then wParam (lParam
    // again when wParam is 0). Returns CLR_DEFAULT.
    win::COLORREF SetBarColor(win::COLORREF wParam, win::COLORREF lParam);
    // CCM_SETBKCOLOR. Returns CLR_DEFAULT.
    win::COLORREF SetBkColor(win::COLORREF colour);

    // The text and the GPS_TEXTMASK bits it is shown with; an empty text or a
    // style of 0 shows none. For GPS_PERCENT and GPS_POSITION the text is a
    // format with one integer ("%d%%").
    void SetText(const char* text, win::DWORD textStyle);
    void SetWindowText(const char* text);
    std::string GetWindowText() const { return m_strText; }
    void SetFont(const QFont* font, win::BOOL redraw);
    void SetLogFont(const win::LOGFONTA* lf, win::BOOL redraw);

    // Written directly by the owner, as the bar's public fields are.
    std::vector<win::COLORREF>& BarColors() { return m_arrBarColors; }
    void SetBackgroundColor(win::COLORREF colour)
    {
        m_crBackground = colour;
        update();
    }
    win::COLORREF GetBackgroundColor() const { return m_crBackground; }
    win::COLORREF GetTextOnBarColor() const { return m_crTextOnBar; }
    win::COLORREF GetTextOffBarColor() const { return m_crTextOffBar; }
    int GetSnakeTail() const { return m_nSnakeTail; }
    int GetSnakeLength() const { return m_nSnakeLength; }
    int GetStep() const { return m_nStep; }

protected:
    // The drawing steps, in the order the paint calls them.
    virtual void DrawMultiGradient(const tagGRADIENTDRAW& info, const win::RECT& gradient, const win::RECT& clip);
    virtual void DrawGradient(const tagGRADIENTDRAW& info, const win::RECT& segment, const win::RECT& cut,
                              win::COLORREF a, win::COLORREF b);
    virtual void DrawBarText(const tagGRADIENTDRAW& info, const win::RECT& full, const win::RECT& filled);
    virtual void DrawClippedText(const tagGRADIENTDRAW& info, const win::RECT& range, const QString& text,
                                 const win::POINT& windowOrigin);
    // Snake mode only: moves the snake and sets the position; returns FALSE
    // outside snake mode (the message then takes its ordinary course).
    virtual win::BOOL MoveSnake(int& result, int value, bool relative);

    void paintEvent(QPaintEvent* event) override;

private:
    int SetPosInRange(int pos);
    QFont TextFont() const;

    std::vector<win::COLORREF> m_arrBarColors;
    win::COLORREF m_crBackground;
    win::COLORREF m_crTextOnBar;
    win::COLORREF m_crTextOffBar;
    const QFont* m_pFont = nullptr;
    QFont m_fontOwn;
    int m_nEscapement = 0;
    int m_nSnakeTail = 0;
    int m_nSnakeLength = 40;
    int m_nStep = 10;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    win::DWORD m_dwStyle = 0;
    std::string m_strText;
};
