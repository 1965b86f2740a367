#pragma once

// The picture area of the smart search client: each search picture is
// stretched with its caption into a back buffer (from the network library's
// thread or the window thread, under the control's lock) and copied to the
// screen when painted. Left-button presses, drags and releases go to the
// parent as WM_AREA_BEGIN, WM_AREA_DRAG and WM_AREA_END; after every paint
// WM_AREA_REDRAW asks the parent to draw its areas again.
//
// Area outlines are XOR outlines drawn over the screen, not into the back
// buffer: drawing one twice removes it. A paint shows the back buffer anew,
// so the outlines toggled so far are forgotten before WM_AREA_REDRAW.

#include "WinTypes.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

inline constexpr int EVENT_PICTURE_WIDTH = 352;
inline constexpr int EVENT_PICTURE_HEIGHT = 288;

class CEventPicture : public QWidget {
public:
    // message, x, y in client pixels; sent on the window thread.
    using Notify = std::function<void(win::UINT message, int x, int y)>;

    explicit CEventPicture(QWidget* parent = nullptr);

    void SetNotify(Notify notify) { m_notify = std::move(notify); }

    // The display rectangle becomes percent/100 of the client size, centred.
    void SetZoom(int percent);
    win::RECT DisplayRect() const;
    static win::RECT ZoomRect(int width, int height, int percent);

    // A 24-bit B,G,R picture (positive height: rows bottom-up) stretched into
    // the display rectangle with its caption. Any thread.
    void DrawPicture(const std::string& caption, int width, int height, const win::BYTE* bits);

    // The display rectangle black with a word in its middle, telling why no
    // picture comes ("LOGIN FAIL"). Any thread.
    void DrawStatus(const std::string& word);

    // Toggles the red XOR outline of the rectangle on the screen.
    void DrawAreaFrame(int left, int right, int top, int bottom);

    // XORs the outline of (left, top)-(right, bottom) (right and bottom
    // outside) into the image with red's complement, as a not-XOR pen does:
    // the same call twice leaves the image as it was.
    static void XorOutline(QImage& image, int left, int top, int right, int bottom);

    // What the next paint shows: the back buffer with the outlines on it.
    QImage Screen() const;
    QImage BackBuffer() const;
    int DrawCount() const;
    int OutlineCount() const { return static_cast<int>(m_outlines.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Send(win::UINT message, int x, int y);

    mutable std::mutex m_mutex; // the back buffer, display rectangle and draw count
    QImage m_surface;
    win::RECT m_display{};
    int m_nDrawCount = 0;
    std::vector<win::RECT> m_outlines; // window thread only
    bool m_bButtonDown = false;
    bool m_bPainting = false;
    Notify m_notify;
};
