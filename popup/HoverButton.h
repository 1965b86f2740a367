#pragma once

// A button of the pop-up player cut from its skin bitmap: a normal face and
// a highlighted face shown while the mouse rests on it or, for a latch
// button, while it is latched. Drawing takes the window's lock.

#include "PopupLogic.h"

#include <QAbstractButton>
#include <QImage>

#include <mutex>

class CHoverButton : public QAbstractButton {
public:
    CHoverButton(int id, QWidget* parent = nullptr);

    void SetSkin(std::mutex* lock, const QImage* bitmap, int width, int height, int normalX, int normalY, int hotX,
                 int hotY, EButtonKind kind);

    int Id() const { return m_nId; }
    EButtonKind Kind() const { return m_kind; }
    bool Hover() const { return m_bHover; }
    bool Latched() const { return m_bLatched; }
    void SetLatched(bool latched);
    int SkinWidth() const { return m_nWidth; }
    int SkinHeight() const { return m_nHeight; }
    // The face the button shows now.
    QImage Face() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_nId;
    std::mutex* m_pLock = nullptr;
    const QImage* m_pBitmap = nullptr;
    EButtonKind m_kind = BUTTON_PLAIN;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nNormalX = 0, m_nNormalY = 0, m_nHotX = 0, m_nHotY = 0;
    bool m_bHover = false;
    bool m_bLatched = false;
};
