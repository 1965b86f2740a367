#pragma once

// The message map of a skinned window. The skinned controls report to their
// parent window through these calls, as Windows controls send WM_COMMAND,
// WM_NOTIFY and WM_HSCROLL/WM_VSCROLL to theirs, so window code keeps its
// control-id switches and tests can drive a window by calling them directly.

#include "WinTypes.h"

class QWidget;

class CSkinWindowBase {
public:
    virtual ~CSkinWindowBase() = default;

    // WM_COMMAND from control `id` with a notification code (BN_CLICKED,
    // EN_CHANGE, ...). Returns TRUE when handled.
    virtual win::BOOL OnCommand(int id, int code);
    // WM_NOTIFY from control `id`; for NM_SKINACTION of a push button the
    // payload is a tagBUTTONACTION*, valid only during the call.
    virtual win::BOOL OnNotify(int id, int code, void* payload);
    // WM_HSCROLL / WM_VSCROLL from control `id` (sliders, spins).
    virtual void OnHScroll(int id, int code, int pos);
    virtual void OnVScroll(int id, int code, int pos);

    // The window a control reports to: its parent widget when that is a
    // skinned window, else null (the control then only emits its signals).
    static CSkinWindowBase* FromWidget(QWidget* widget);
    static CSkinWindowBase* ParentOf(QWidget* control);
};

// The control id a skinned control carries (the skin item id it was made from).
int GetDlgCtrlID(const QWidget* control);
void SetDlgCtrlID(QWidget* control, int id);
// The child of `window` with that control id, or null.
QWidget* GetDlgItem(const QWidget* window, int id);
