#pragma once

// The corner piece where a skinned list's two bars meet: its picture
// stretched over it with a one-pixel frame. Control id 0xFFFF.

#include "WinTypes.h"

#include <QImage>
#include <QWidget>

class CSkinListCtrl;

class CSkinCorner : public QWidget {
    Q_OBJECT
public:
    explicit CSkinCorner(QWidget* parent = nullptr);
    ~CSkinCorner() override;

    // FALSE without a picture.
    win::BOOL Create(win::DWORD style, const win::RECT* rect, QWidget* parent, CSkinListCtrl* list,
                     const QImage* picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nWidth = 0;
    int m_nHeight = 0;
    QImage m_imgPicture;
    win::RECT m_rcClient{};
};
