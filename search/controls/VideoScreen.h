#pragma once

// The picture area of the search client: 1, 4, 9 or 16 tiles drawn into a
// back buffer from any thread and copied to the screen when painted. It
// reports a picked tile (4035), a finished zoom rectangle (4036) and the
// right button (4037) to its owner, always on the window thread.
//
// Drawing calls (DrawTile, ClearScreen, SetLayout, ClearTile) exclude each
// other with the control's own lock; a report is never made while it is held.

#include "WinTypes.h"

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class QTextLayout;

inline constexpr win::UINT WM_SCREEN_TILESELECTED = 4035;
inline constexpr win::UINT WM_SCREEN_ZOOMRECT = 4036;
inline constexpr win::UINT WM_SCREEN_RBUTTONUP = 4037;

// What the picture area asks of the window it sits on.
class IScreenOwner {
public:
    virtual ~IScreenOwner() = default;
    // The zoom-rectangle tool of the single view.
    virtual bool IsZoomMode() const = 0;
    virtual void SetZoomRect(const win::RECT& rect) = 0;
    virtual win::RECT ZoomRect() const = 0;
    // Draws every camera the window shows (DrawShownCameras).
    virtual void DrawShownCameras() = 0;
    // The window messages above, on the window thread.
    virtual void OnScreenMessage(win::UINT message, int wparam, int lparam) = 0;
};

class CVideoScreen : public QWidget {
public:
    explicit CVideoScreen(QWidget* parent = nullptr);

    void SetOwner(IScreenOwner* owner) { m_pOwner = owner; }

    // The tile rectangles of a layout in a W x H area (entries past the
    // count are empty); for one tile, the centred zoom view.
    static std::array<win::RECT, 16> LayoutRects(int width, int height, int count, int percent);
    // Stretches a 24-bit picture (B,G,R rows, positive height bottom-up) into
    // an area of a 32-bit image, nearest pixel, clipped to the image.
    static void StretchPicture(QImage& target, const QRect& area, const win::BYTE* picture, int width, int height);

    void SetLayout(int count, int percent);
    void SetZoomView(int percent);
    // The inside of a tile (one pixel in from its left and top edge); false
    // for an empty or unknown tile.
    bool GetTileRect(int tile, int& x, int& y, int& width, int& height) const;
    // Draws a 24-bit picture (B,G,R rows, positive height bottom-up) into the
    // tile with its caption; reports a pending tile pick.
    void DrawTile(int tile, int camera, const std::string& caption, int width, int height, const win::BYTE* picture,
                  int showCaption, const std::string& rightText);
    // The captions' font: the skin's family and largest pixel size. A tile
    // too narrow for a caption in that size gets it smaller, so a caption,
    // drawn unclipped, never runs into the next tile.
    void SetCaptionFont(const QString& family, int pixels);
    QFont CaptionFont(const QString& caption, int room) const;
    // Draws a picture (the logo) into a tile's inside, stretched.
    void DrawPictureInTile(int tile, const QImage& picture);
    void ClearScreen();
    // A word over the pictures while it holds ("DISCONNECTED", "LOGIN
    // FAIL"), drawn at each paint above whatever the tiles show; empty for
    // none. Window thread.
    void SetStatusWord(const std::string& word);
    const std::string& StatusWord() const { return m_strStatus; }

    int TileCount() const;
    int SelectedTile() const;
    // A copy of the back buffer (what the next paint shows).
    QImage BackBuffer() const;
    // Pictures drawn into a tile so far, the camera, caption and right-hand
    // text (the zoom) of the last.
    int DrawCount(int tile) const;
    int LastCamera(int tile) const;
    std::string LastCaption(int tile) const;
    std::string LastRightText(int tile) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Lays the caption out in the largest size that fits `room` (a tile's
    // last size first) and returns that size.
    int FitCaption(QTextLayout& layout, int room, int tile) const;
    void EnsureBufferLocked();
    void Report(win::UINT message, int wparam, int lparam);
    void DrawRubberBand(const win::RECT& rect);
    void RequestRepaint();
    void RepaintWhenDue();
    void RepaintNow();
    QRect StatusBand() const;

    mutable std::mutex m_mutex;
    QImage m_back;
    QString m_strCaptionFamily = QStringLiteral("DejaVu Sans");
    int m_nCaptionPixels = 13;
    std::array<win::RECT, 16> m_tiles{};
    int m_nCount = 1;
    int m_nPreviousCount = 1;
    int m_nPercent = 50;
    int m_nSelected = -1;
    int m_nReportedCamera = -1;
    bool m_bClickPending = false;
    win::RECT m_selection{};
    bool m_bButtonDown = false;
    bool m_bDragging = false;
    QPoint m_press;
    win::RECT m_band{};
    bool m_bBandShown = false;
    IScreenOwner* m_pOwner = nullptr;
    std::string m_strStatus; // window thread
    std::atomic<bool> m_bRepaintAsked{false};
    // What was drawn into the back buffer since the last paint was asked
    // for (under m_mutex).
    QRect m_dirty;
    // When the screen was asked to show the back buffer the last two times
    // (milliseconds on m_clock, oldest first), and the wait for the next
    // refresh when pictures come faster (window thread only).
    QElapsedTimer m_clock;
    std::array<qint64, 2> m_repaints{};
    QTimer m_repaintTimer;
    // The size each tile's caption took last and what it was chosen for
    // (under m_mutex).
    struct tagCAPTIONFIT {
        int nRoom = -1;
        int nLength = -1;
        int nLargest = 0;
        QString strFamily;
        int nPixels = 0;
    };
    mutable std::array<tagCAPTIONFIT, 16> m_captionFits{};
    std::array<int, 16> m_drawCounts{};
    std::array<int, 16> m_lastCameras{};
    std::array<std::string, 16> m_lastCaptions;
    std::array<std::string, 16> m_lastRightTexts;
};
