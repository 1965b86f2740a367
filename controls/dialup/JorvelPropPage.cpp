#include "JorvelPropPage.h"

#include "Gdi.h"

#include <QLabel>

#include <cstring>

namespace jorvel {

CJorvelPropPage::CJorvelPropPage(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("General"));
    setObjectName(QStringLiteral("JorvelPropPage"));
    // 250 x 62 dialog units of an 8-point "MS Sans Serif" (6 x 13 pixel base units).
    setFixedSize(250 * 6 / 4, 62 * 13 / 8);
    setFont(gdi::FontFromLogFont(gdi::MakeLogFont("MS Sans Serif", 11)));
    auto* text = new QLabel(QStringLiteral("Controls for the Jorvel control's properties would go on this page."), this);
    text->setObjectName(QStringLiteral("IDC_STATIC"));
    text->setWordWrap(true);
    // At (45, 25) dialog units, 160 x 8.
    text->setGeometry(45 * 6 / 4, 25 * 13 / 8, 160 * 6 / 4, 2 * 8 * 13 / 8);
}

} // namespace jorvel
