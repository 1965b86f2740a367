#pragma once

// The frameless skinned window every settings window builds on: the main
// windows, the setup pages and their popups. It behaves as those windows'
// shared handlers do:
//   - control 1201 (BN_CLICKED) closes through the virtual OnCancel, control
//     1202 confirms through the virtual OnOK;
//   - Enter and Escape key-downs are swallowed before any control sees them
//     (unless the window keeps the framework's keys, SetFrameworkKeys);
//   - a left press on the window's own background drags the window (unless
//     the window answers false to DragsOnBackground);
//   - DoModal runs the window and returns its result (IDOK 1, IDCANCEL 2, or
//     what EndDialog was given); destroying the window destroys its controls.
//
// A subclass creates its skinned controls in CreateControls (usually called
// from its OnInitDialog), deletes them in DestroyControls, and receives their
// notifications through the CSkinWindowBase message map.

#include "SkinDefs.h"
#include "SkinWindowBase.h"

#include <QDialog>
#include <QFont>
#include <QPoint>

class CSkinWindow : public QDialog, public CSkinWindowBase {
    Q_OBJECT
public:
    // templateId selects the dialog template's default font (SkinDefs.h).
    explicit CSkinWindow(QWidget* parent = nullptr, int templateId = IDD_SKIN_DIALOG);
    ~CSkinWindow() override;

    // Runs the window modally: OnInitDialog, the window's own loop, then the
    // window is destroyed (OnDestroy). Returns the value given to EndDialog.
    int DoModal();
    // Opens the window modelessly, owned by `owner` (a separate top-level
    // window that stays above its owner): OnInitDialog, then shown.
    win::BOOL CreateModeless(QWidget* owner);
    // Hides the window and destroys its controls (WM_DESTROY). The object
    // itself is deleted by its owner afterwards.
    void DestroyWindow();
    // Ends a modal run (or hides a modeless window) with that result.
    void EndDialog(int result);

    // Whether Enter and Escape are dropped before any control sees them. A
    // window that answers false gets the framework's keys: Enter ends it with
    // IDOK (storing nothing) and Escape runs OnCancel, unless it handles the
    // keys itself.
    virtual bool SwallowsEnterAndEscape() const { return true; }
    // Whether a left press on the window's background drags the window. A
    // window without the shared drag handler answers false and stays put.
    virtual bool DragsOnBackground() const { return true; }

    // The window's font (WM_GETFONT): the template's font unless changed.
    QFont* GetFont() { return &m_fontWindow; }
    void SetWindowFont(const QFont& font);
    int GetTemplateId() const { return m_nTemplateId; }
    bool IsDestroyed() const { return m_bDestroyed; }
    // Popups that keep the dialog framework's keys: Enter ends the window
    // with IDOK and Escape with IDCANCEL, without OnOK or OnCancel running.
    void SetFrameworkKeys(bool keep) { m_bFrameworkKeys = keep; }
    bool KeepsFrameworkKeys() const { return m_bFrameworkKeys; }

    // The message map; the base handles 1201 and 1202.
    win::BOOL OnCommand(int id, int code) override;

    // Shared handlers.
    virtual win::BOOL OnInitDialog();
    virtual void CreateControls() {}
    virtual void DestroyControls() {}
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnDestroy();
    void OnCancelButton() { OnCancel(); }
    void OnOkButton() { OnOK(); }

    // The default font of a dialog template (96 dpi: points * 96 / 72 pixels).
    static QFont TemplateFont(int templateId);

public slots:
    // QDialog's own paths (the window manager's close, a program's accept or
    // reject) go through OnOK and OnCancel like the buttons do.
    void accept() override;
    void reject() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_nTemplateId;
    QFont m_fontWindow;
    bool m_bDestroyed = false;
    bool m_bFrameworkKeys = false;
    bool m_bDragging = false;
    QPoint m_ptDragOffset;
};
