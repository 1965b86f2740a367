#pragma once

// The overlay font chooser: face, character height, bold, italic, underline,
// strike-out and the text colour in one dialog (Qt's font dialog has no
// colour). Works on a LOGFONT and a COLORREF.

#include "WinTypes.h"

#include <QDialog>

class QCheckBox;
class QFontComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

class CFontColorDlg : public QDialog {
    Q_OBJECT
public:
    CFontColorDlg(QWidget* parent, const win::LOGFONTA& lf, win::COLORREF color);

    win::LOGFONTA GetLogFont() const;
    win::COLORREF GetColor() const { return m_crColor; }
    void SetColor(win::COLORREF color);

    QFontComboBox* FaceBox() const { return m_pFace; }
    QSpinBox* SizeBox() const { return m_pSize; }
    QCheckBox* BoldBox() const { return m_pBold; }
    QCheckBox* ItalicBox() const { return m_pItalic; }
    QCheckBox* UnderlineBox() const { return m_pUnderline; }
    QCheckBox* StrikeOutBox() const { return m_pStrike; }
    QPushButton* ColorButton() const { return m_pColor; }

private:
    void UpdateSample();

    QFontComboBox* m_pFace;
    QSpinBox* m_pSize;
    QCheckBox* m_pBold;
    QCheckBox* m_pItalic;
    QCheckBox* m_pUnderline;
    QCheckBox* m_pStrike;
    QPushButton* m_pColor;
    QLabel* m_pSample;
    win::COLORREF m_crColor;
    win::LOGFONTA m_lfBase;
};
