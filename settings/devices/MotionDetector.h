#pragma once

// The live motion test of the camera page: the picture in cells of 4 x 4
// pixels, the cells inside the camera's motion zones active, each active
// cell's mean brightness compared with the previous picture against the
// camera's thresholds ("MD_Value", "MD_Percent"). The cells that counted are
// listed in preview-window coordinates through the owned cell grid.
//
// Configure and Detect run on the picture thread, SetZones and SnapPoint on
// the window thread: every one of them takes the detector's own lock.
// Detect trusts the picture to hold width x height pixels of the configured
// format: its caller validates every picture first.

#include "CameraSetup.h"
#include "MotionCellGrid.h"
#include "WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CMotionDetector {
public:
    static constexpr int kCellSize = 4;

    CMotionDetector(win::BOOL gridFlag, const tagCAMERASETUP* settings, const win::RECT* area);
    virtual ~CMotionDetector();

    void SetMotionSettings(const tagCAMERASETUP* settings);
    // Prepares for pictures of this format (1: two bytes per pixel, others
    // three; 0 also bottom-up rows) and size; rebuilds the grid on `area`
    // (or the detector's own) and the active cells from the settings.
    void Configure(int formatFlag, int width, int height, const win::RECT* area);
    // Rebuilds the active cells; nothing before a size and a base size are
    // configured.
    void SetZones(win::BOOL wholePicture, int count, const win::RECT* rects);
    // TRUE when motion was found; counted cells go into `cells` (copies).
    win::BOOL Detect(const win::BYTE* picture, std::vector<win::RECT>* cells);
    void SnapPoint(int x, int y, int out[2], win::BOOL topLeft);

    int GetColumns() const { return m_nColumns; }
    int GetRows() const { return m_nRows; }
    // Whether cell (column, row) is active; for tests and the preview.
    bool IsActive(int column, int row);
    bool HasGrid();
    // The size of one picture in bytes for the configured format.
    static long long PictureBytes(int formatFlag, int width, int height);
    // Adds to sums[c] the brightness of the four pixels of cell c of a line
    // of three-byte pixels, for `cells` cells; a pixel's brightness is the
    // mean of its bytes, rounded down. `readable` is how many bytes can be
    // read from `line` on (the rest of the picture included).
    static void AddLineCells24(const win::BYTE* line, std::size_t readable, int cells, int* sums);
    // The means of one row of `cells` cells: the four lines from `top` on,
    // `stride` bytes apart, of `bpp`-byte pixels (2: the second byte of each
    // is its brightness; 3: the mean of its bytes, rounded down); each
    // cell's sum over its 16 pixels, divided by 16 and rounded down, into
    // out[c]. Reads nothing past the last cell of the fourth line.
    static void CellRowMeans(const win::BYTE* top, std::size_t stride, int bpp, int cells, win::BYTE* out);

private:
    void SetZonesLocked(win::BOOL wholePicture, int count, const win::RECT* rects);
    // The grid's column and row edges for listing cells (none without a
    // grid table).
    void TakeCellEdges();
    void ComputeMeans(const win::BYTE* picture);
    // The cells that count, into m_counted: active, a candidate, and past
    // the value; returns how many.
    int FindCountedCells();

    std::mutex m_lock;
    const tagCAMERASETUP* m_pSettings = nullptr;
    bool m_bGrid = false;
    win::RECT m_rcArea{};
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nFormat = -1;
    int m_nColumns = 0;
    int m_nRows = 0;
    bool m_bConfigured = false;
    bool m_bHavePrevious = false;
    std::vector<win::BYTE> m_mask;
    std::vector<win::BYTE> m_current;
    std::vector<win::BYTE> m_previous;
    // Bit k of entry n: cell 32 n + k counts.
    std::vector<std::uint32_t> m_counted;
    std::unique_ptr<CMotionCellGrid> m_pGrid;
    // Left and right of every column, top and bottom of every row in
    // picture order, each with whether cells there may be listed (both
    // edges within 0..1000).
    struct tagCELL_EDGES {
        win::LONG nLow;
        win::LONG nHigh;
        bool bListed;
    };
    std::vector<tagCELL_EDGES> m_columnEdges;
    std::vector<tagCELL_EDGES> m_rowEdges;
};
