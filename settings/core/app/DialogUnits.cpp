/*
 * Measures a font once for its base units and scales template rectangles by them, multiplying
 * before dividing so that each value is truncated only once.
 */
#include "DialogUnits.h"

#include <QFontMetrics>
#include <QString>

CDialogUnits::CDialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Half the width of the 52 letters per 26, rounded: an advance of 330 gives 12, then (12 + 1)
    // / 2 = 6.
    m_nBaseX = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    m_nBaseY = metrics.height();
}

QFont CDialogUnits::TemplateFont(int points)
{
    QFont font(QStringLiteral("Liberation Sans"));
    // Adding 36, half of 72, rounds to the nearest pixel: 8 points give (768 + 36) / 72 = 11.
    font.setPixelSize((points * 96 + 36) / 72);
    return font;
}

QRect CDialogUnits::Map(int x, int y, int cx, int cy) const
{
    return QRect(x * m_nBaseX / 4, y * m_nBaseY / 8, cx * m_nBaseX / 4, cy * m_nBaseY / 8);
}
