#pragma once

// A pane's picture frozen in a window of its own ("Snapshot"), its client
// area the picture's size. A double click saves it, caption included, as a
// JPEG file with the authenticity trailer. The window never deletes itself:
// it sets its closed flag and its pane disposes of it at the next tick.

#include "pane/PaneRenderer.h"

#include <QWidget>

#include <functional>
#include <string>

// Writes a top-down BGR picture as a baseline JPEG file (quality 80, chroma
// halved both ways). 0 when written, 1 otherwise; prints
// "ijlInit() failed - <reason>" when the encoder cannot start.
int SaveJpegStill(const win::BYTE* picture, int length, int width, int height, int mode, const char* path);


class CSnapshotWnd : public QWidget {
    Q_OBJECT
public:
    explicit CSnapshotWnd(QWidget* parent = nullptr);

    // Copies the picture and its caption, sizes the client area to the
    // picture and shows the window.
    void SetPicture(const tagPANESNAPSHOT& data);
    bool IsClosed() const { return m_bClosed; }

    // Where a save goes; the file dialog by default. Empty: cancelled.
    using SavePathFunction = std::function<std::string(QWidget* parent)>;
    static void SetSavePathFunctionForTesting(SavePathFunction function);

    // The picture with its caption at the picture's own size, top-down BGR.
    std::vector<win::BYTE> RenderPicture() const;
    // Saves as a double click does; true when a file was written.
    bool Save();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PaintInto(QPainter& painter, const QSize& size) const;

    tagPANESNAPSHOT m_data;
    bool m_bClosed = false;
};
