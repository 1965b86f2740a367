#pragma once

// The column header of the skinned list, painted from the list's header face
// and divider pictures: the face stretched over the whole header, each
// column's left edge and top line redrawn from it, the divider at each
// column's right edge, and the title centred at the top in its own font
// ("Microsoft Sans Serif", 15 high until the list sets 17), in black.

#include "WinTypes.h"

#include <QFont>
#include <QHeaderView>
#include <QImage>

#include <string>

class CSkinHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CSkinHeaderCtrl(QWidget* parent = nullptr);
    ~CSkinHeaderCtrl() override;

    win::BOOL SetBitmaps(const QImage* face, const QImage* divider);
    void SetFontInfo(const char* faceName, int height);
    const std::string& GetFontFace() const { return m_strFontFace; }
    int GetFontHeight() const { return m_nFontHeight; }
    // The font the titles are drawn in: LOGFONT height m_nFontHeight (a cell
    // height), normal weight, the face name.
    QFont TitleFont() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_imgFace;
    QImage m_imgDivider;
    std::string m_strFontFace = "Microsoft Sans Serif";
    int m_nFaceWidth = 0;
    int m_nFaceHeight = 0;
    int m_nDividerWidth = 0;
    int m_nDividerHeight = 0;
    int m_nFontHeight = 15;
};
