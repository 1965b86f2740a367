#pragma once

// The camera page's picture window: the live picture (or the logo, or a
// no-signal colour), the motion zones and privacy masks drawn over it, the
// cells where the live motion test found motion and a "detected" text in the
// corners. Mouse drags add zones or masks snapped to the motion detector's
// cells; zones and masks leave as the banded rectangles of their union.
//
// The picture threads hand pictures over with SetPicture and friends: they
// store state under the window's own lock and ask for a repaint; only the GUI
// thread paints. The window has a one-pixel border: its client area (the
// rectangle deflated by 1) is what the grid, the masks' size and the mouse
// refer to.

#include "BandRegion.h"
#include "Morvane.h"
#include "WinTypes.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDisplayDriver;
class CMotionDetector;

class CVideoPreviewWnd : public QWidget {
    Q_OBJECT
public:
    enum : int { FLAG_ZONES = 0x01, FLAG_EDIT = 0x02, FLAG_DETECTION = 0x04, FLAG_CELLS = 0x08, FLAG_MASKS = 0x10 };
    enum : int { EDIT_ZONES = 1, EDIT_MASKS = 2 };
    enum : int { MODE_LOGO = 0, MODE_PICTURE = 1, MODE_COLOUR = 2 };
    static constexpr int kMaskList = 6;
    static constexpr int kTextTooMany = 593;

    explicit CVideoPreviewWnd(QWidget* parent = nullptr);
    ~CVideoPreviewWnd() override;

    // Draw kinds 1 and 2 show pictures through the display library: without
    // it Create fails (logged) and the window stays hidden.
    win::BOOL Create(const win::RECT& rect, QWidget* parent, int id, int channels, int drawKind, int videoSort,
                     int overlayUpdate, int startMode, const char* logoPath, win::COLORREF zoneOutline,
                     win::COLORREF zoneFill, win::COLORREF cells, win::COLORREF fourth);
    bool IsCreated() const { return m_bCreated; }

    // Any thread.
    void SetPicture(int width, int height, const win::BYTE* picture, int size, int drawKind);
    void FillColour(win::COLORREF colour);
    void ShowBitmap();
    void DrawCaption(const char* text, const char* face, int height);
    void SetDetectedCells(const std::vector<win::RECT>& cells);
    void SetDetectionText(win::BOOL detected, win::COLORREF colour, int corners);

    void ShowZones(win::BOOL show);
    void ShowMasks(win::BOOL show);
    void EnableEditing();
    void EndEditing();
    void ShowDetection();
    void HideDetection();
    void ShowDetectedCells();
    void HideDetectedCells();
    int GetFlags() const;
    void SetEditMode(int mode);
    void SetMotionDetector(CMotionDetector* detector);
    void SetWindowText(const char* text);
    // The text written in the corners while motion is found.
    std::string GetWindowText() const;

    void SetZones(win::BOOL wholePicture, int count, const win::RECT* rects, win::BOOL exact);
    void ClearZones();
    int CountZoneRects() const;
    int GetZones(int maxCount, win::RECT* out) const;
    void SetMasks(int maskCount, const win::RECT* maskList, int count, const win::RECT* rects, win::BOOL exact);
    void ClearMasks();
    int CountMaskRects() const;
    int GetMasks(int maxCount, win::RECT* out, int* maskCount, win::RECT* maskList) const;

    int GetPaintMode() const;
    // The client area in client coordinates (0, 0, width - 2, height - 2).
    win::RECT ClientRect() const;

    // The surface the web-camera library draws file-source cameras into
    // (its pictures placed in the client area), as its container.
    void* WebSurface() { return &m_webSurface; }

    // Pictures the window was given and painted, for whoever measures it:
    // a picture replaced before a paint showed it never reached the screen.
    struct tagPAINTCOUNTS {
        long long llGiven = 0;
        long long llPainted = 0;
        long long llReplaced = 0;
    };
    tagPAINTCOUNTS GetPaintCounts() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static void Present(void* context, const std::uint32_t* rgb, int width, int height);
    static void PresentPlaced(tagTRELLAN_SURFACE* surface, const std::uint32_t* rgb, int width, int height, int left,
                              int top);
    void TakePicture(QImage picture, const QRect& placed);
    bool OpenDisplay(int drawKind, int overlayUpdate);
    win::RECT ScreenClientRect() const;
    void Repaint();
    bool Snap(int x, int y, int out[2], bool topLeft) const;
    void AddSnapped(CBandRegion& region, int count, const win::RECT* rects, bool exact) const;
    void TooMany();

    bool m_bCreated = false;
    int m_nDrawKind = 0;
    std::uint32_t m_nHandle = 0;
    std::unique_ptr<CDisplayDriver> m_pDisplay;
    int m_nChannels = 0;
    int m_nVideoSort = 0;
    QImage m_logo;
    win::COLORREF m_crZoneOutline = 0;
    win::COLORREF m_crZoneFill = 0;
    win::COLORREF m_crCells = 0;

    mutable std::mutex m_lock;  // everything below
    int m_nPaintMode = MODE_LOGO;
    win::COLORREF m_crFill = 0;
    QImage m_picture;
    QRect m_rcPlaced;             // where m_picture goes; empty: over the whole client area
    bool m_bUnpainted = false;    // m_picture has not been painted yet
    tagPAINTCOUNTS m_counts;
    std::string m_strCaption;
    std::string m_strCaptionFace;
    int m_nCaptionHeight = 0;
    std::string m_strText = "DETECTED";
    int m_nFlags = 0;
    int m_nEditMode = 0;
    CBandRegion m_zones;
    bool m_bZonesValid = false;
    int m_nZoneCount = -1;
    bool m_bZoneDrag = false;
    bool m_bMaskDrag = false;
    win::RECT m_rcDrag{};
    CBandRegion m_masks;
    std::array<win::RECT, kMaskList> m_maskList{};
    int m_nMaskCount = 0;
    std::vector<win::RECT> m_cells;
    bool m_bCells = false;
    int m_nCorners = 0;
    win::COLORREF m_crText = 0;
    CMotionDetector* m_pDetector = nullptr;

    struct tagWEBSURFACE {
        tagTRELLAN_SURFACE base;
        CVideoPreviewWnd* pOwner;
    } m_webSurface{{&CVideoPreviewWnd::PresentPlaced}, this};
};
