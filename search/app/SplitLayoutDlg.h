#pragma once

// Which camera each tile of the 4- and 9-tile views shows: a grid of cells
// with camera numbers; a click on a cell offers "CAM 1".."CAM 32", and the
// choice swaps cameras between two cells. RESET puts every camera back in
// its own tile; OK hands the table back.

#include "BitmapSkin.h"

#include <QDialog>

#include <array>

class CSkinPicture;

inline constexpr int SPLIT_MENU_FIRST = 32771; // "CAM 1"; "CAM 32" is 32802

class CSplitLayoutDlg : public QDialog {
public:
    CSplitLayoutDlg(const std::string& skinIni, const CSkinPicture* picture, QWidget* parent = nullptr);

    // The swap a menu choice makes: the cell that shows the camera gets the
    // selected cell's camera, the selected cell gets the camera.
    static void SwapCamera(std::array<int, 32>& table, int cell, int camera);

    std::array<int, 32> m_table{};
    int m_nTiles = 4;

    // The cell a point lies strictly inside, or -1.
    int CellAt(int x, int y) const;
    win::RECT CellRect(int cell) const;
    // A menu command (32771..32802) for the selected cell.
    void OnMenuCommand(int command);
    void Reset();
    int SelectedCell() const { return m_nSelected; }
    bool Highlighted(int cell) const { return cell >= 0 && cell < 9 && m_highlight[static_cast<std::size_t>(cell)]; }
    // Opens the camera menu for a cell (tests replace the menu).
    std::function<int(int cell)> m_pickCamera;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    win::RECT FirstCell() const;

    CBitmapSkin m_skin;
    std::array<int, 9> m_highlight{};
    int m_nSelected = -1;
};
