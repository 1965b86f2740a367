#pragma once

// The numeric entry field the pages create: a CNumEdit with a CSpin at its
// right, both carrying the container's control id, so the owner (the
// container's parent) recognises either by the id of its NM_SKINACTION and
// reads GetValue. Page Up and Page Down in the field step ten times up and
// down; the Up and Down keys step once, as the arrows do.

#include "NumEdit.h"
#include "Spin.h"
#include "WinTypes.h"

#include <QFont>
#include <QWidget>

class CNumSpinEdit : public QWidget {
    Q_OBJECT
public:
    explicit CNumSpinEdit(QWidget* parent = nullptr);
    ~CNumSpinEdit() override;

    win::BOOL Create(win::DWORD style, const win::RECT* rect, QWidget* parent, win::UINT id);
    void SetSpinBitmaps(const QImage* skin, const win::RECT* upNormal, const win::RECT* upPressed,
                        const win::RECT* downNormal, const win::RECT* downPressed);
    void SetDecimals(int decimals);
    void SetValue(float value);
    float GetValue() const;
    void SetStep(float step);
    void SetRange(float minimum, float maximum);
    void SetFont(const QFont* font, win::BOOL redraw);
    void SetLogFont(const win::LOGFONTA* lf, win::BOOL redraw);

    CNumEdit* GetEdit() const { return m_pEdit; }
    CSpin* GetSpin() const { return m_pSpin; }
    win::COLORREF GetEditTextColor() const { return m_crEditText; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_pOwner = nullptr;
    QFont m_fontOwn;
    int m_nHeight = 0;
    int m_nWidth = 0;
    // Nothing sets the inner edit's text colour; the system's keeps it readable.
    win::COLORREF m_crEditText;
    CSpin* m_pSpin;
    CNumEdit* m_pEdit;
};
