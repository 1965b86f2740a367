#pragma once

// The progress window of the remote-setup session: skin item 1102 of the main
// set, centred in the area of item 1101, above every other window, with one
// line of text in the item's font and colour inside the rectangle its four
// values give.

#include "SkinDialog.h"

#include <QFont>

#include <string>

class CStatusWnd : public CSkinDialog {
    Q_OBJECT
public:
    explicit CStatusWnd(QWidget* parent = nullptr);
    ~CStatusWnd() override;

    win::BOOL OnInitDialog() override;
    void SetText(const char* text);
    // A stopped session: the picture is drawn without colour, so that its
    // progress stripe no longer suggests that something is under way.
    void SetStopped(bool stopped);
    bool IsStopped() const { return m_bStopped; }

    const std::string& GetText() const { return m_strText; }
    win::RECT GetTextRect() const { return win::RECT{m_nTextLeft, m_nTextTop, m_nTextRight, m_nTextBottom}; }
    win::COLORREF GetTextColor() const { return m_crText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    win::COLORREF m_crText = 0;
    win::COLORREF m_crBack = 0;
    std::string m_strText;
    bool m_bStopped = false;
    int m_nTextLeft = 0;
    int m_nTextTop = 0;
    int m_nTextRight = 0;
    int m_nTextBottom = 0;
    QFont m_font;
    QFont* m_pFont = nullptr;
};
