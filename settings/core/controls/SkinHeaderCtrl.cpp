/*
 * Paints a horizontal list header from a face picture and a divider picture, with titles in a font
 * of its own. SetBitmaps and SetFontInfo store what paintEvent uses and request a repaint; the
 * title font also feeds sizeHint, so the header's height follows it. Titles come from the attached
 * model.
 */
#include "SkinHeaderCtrl.h"

#include "ControlDefs.h"
#include "Gdi.h"
#include "MemoryDC.h"

#include <QFontMetrics>
#include <QPainter>

CSkinHeaderCtrl::CSkinHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setStretchLastSection(false);
    // Lets a column be narrowed down to zero width.
    setMinimumSectionSize(0);
    setDefaultAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

CSkinHeaderCtrl::~CSkinHeaderCtrl() = default;

win::BOOL CSkinHeaderCtrl::SetBitmaps(const QImage* face, const QImage* divider)
{
    // A null pointer clears the picture, and its stored width and height become 0.
    m_imgFace = face ? *face : QImage();
    m_imgDivider = divider ? *divider : QImage();
    m_nFaceWidth = m_imgFace.width();
    m_nFaceHeight = m_imgFace.height();
    m_nDividerWidth = m_imgDivider.width();
    m_nDividerHeight = m_imgDivider.height();
    viewport()->update();
    return win::TRUE;
}

void CSkinHeaderCtrl::SetFontInfo(const char* faceName, int height)
{
    m_strFontFace = faceName ? faceName : "";
    m_nFontHeight = height;
    // The title font's height enters sizeHint, so layouts must ask for it again.
    updateGeometry();
    viewport()->update();
}

QFont CSkinHeaderCtrl::TitleFont() const
{
    win::LOGFONTA lf = gdi::MakeLogFont(m_strFontFace.c_str(), 0, win::FW_NORMAL);
    lf.lfHeight = m_nFontHeight;
    return gdi::FontFromLogFont(lf);
}

QSize CSkinHeaderCtrl::sizeHint() const
{
    // Tall enough for the list's font and for the titles' own font.
    const int listText = QFontMetrics(font()).height() + 6;
    // With a list font 20 pixels high and a title font 24 high, the candidates are 26 and 28, and
    // the header takes 28.
    const int titleText = QFontMetrics(TitleFont()).height() + 4;
    return QSize(QHeaderView::sizeHint().width(), std::max(listText, titleText));
}

void CSkinHeaderCtrl::paintEvent(QPaintEvent*)
{
    // A header view is a scroll area, so painting goes to its viewport.
    QPainter painter(viewport());
    CDC screen(&painter);
    const win::RECT client = gdi::FromQRect(viewport()->rect());
    CMemoryDC dc(&screen, client);
    dc.FillSolidRect(client, SKIN_FRAME_COLOR);
    dc.StretchPicture(client, m_imgFace);
    const QFont font = TitleFont();
    for (int visual = 0; visual < count(); ++visual) {
        // Walks the columns in displayed order, while position, size, visibility and title are
        // looked up by logical index.
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical))
            continue;
        const int left = sectionViewportPosition(logical);
        const int right = left + sectionSize(logical);
        const int bottom = client.bottom;
        if (visual == 0) {
            dc.StretchPicture(win::RECT{left, 0, left + 2, bottom}, m_imgFace);
        } else {
            // For a section from 100 to 180, the face strips cover 99 to 101 and 101 to 102, the
            // top row 100 to 176, and the divider 178 to 180. The first section has no neighbour,
            // so its strip starts at its own edge.
            dc.StretchPicture(win::RECT{left - 1, 0, left + 1, bottom}, m_imgFace);
            dc.StretchPicture(win::RECT{left + 1, 0, left + 2, bottom}, m_imgFace);
        }
        dc.StretchPicture(win::RECT{left, 0, left + (right - left) - 4, 1}, m_imgFace);
        dc.StretchPicture(win::RECT{right - 2, 0, right, bottom}, m_imgDivider);
        const QString text = model() ? model()->headerData(logical, orientation()).toString() : QString();
        if (text.isEmpty())
            continue;
        dc.SelectFont(font);
        dc.SetBkMode(TRANSPARENT);
        QPainter* p = dc.GetPainter();
        p->setPen(Qt::black);
        // The box stops where the divider begins; a title too long for it ends in an ellipsis, and
        // an ampersand is drawn literally.
        win::RECT box{left + 2, 2, right - 2, bottom - 2};
        gdi::DrawText(*p, text, &box, gdi::DT_CENTER | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX | gdi::DT_END_ELLIPSIS);
    }
}
