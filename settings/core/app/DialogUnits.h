#pragma once

// Dialog units of a dialog template, converted to pixels the way Windows
// converts them: a horizontal unit is a quarter of the font's average
// letter width, a vertical unit an eighth of its height. Template fonts
// have no counterpart here; the suite's sans face stands in at the same
// size (points at 96 dots per inch).

#include <QFont>
#include <QRect>
#include <QSize>

class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    // The template's font: the stand-in face at `points` points.
    static QFont TemplateFont(int points);

    int BaseX() const { return m_nBaseX; }
    int BaseY() const { return m_nBaseY; }
    QRect Map(int x, int y, int cx, int cy) const;
    QSize MapSize(int cx, int cy) const { return Map(0, 0, cx, cy).size(); }

private:
    int m_nBaseX = 6;
    int m_nBaseY = 13;
};
