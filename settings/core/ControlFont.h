#pragma once

// The caption font of a skinned control (WM_SETFONT): a font the caller keeps
// alive, or one made from a LOGFONT and owned here; without either the
// control's own font. Setting it with redraw repaints the control without
// erasing, as the label, panel and button do.

#include "WinTypes.h"

#include <QFont>

class QWidget;

class CControlFont {
public:
    explicit CControlFont(QWidget* control) : m_pControl(control) {}
    // The owned font must not move: a copy would point at the other's.
    CControlFont(const CControlFont&) = delete;
    CControlFont& operator=(const CControlFont&) = delete;

    void Set(const QFont* font, win::BOOL redraw);
    // Nothing changes without a LOGFONT.
    void SetLog(const win::LOGFONTA* lf, win::BOOL redraw);
    // The font to write with.
    QFont Get() const;

private:
    QWidget* m_pControl;
    const QFont* m_pFont = nullptr;
    QFont m_fontOwn;
};
