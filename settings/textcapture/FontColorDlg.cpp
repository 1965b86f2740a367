/*
 * Loads a LOGFONT into Qt widgets and builds a new one from them on request. The widgets hold the
 * font state, while the colour lives in m_crColor and is changed through SetColor. Each change of
 * a widget or of the colour ends in UpdateSample, which draws the sample from GetLogFont, so the
 * preview goes through the same conversion as the result handed to the caller.
 */
#include "FontColorDlg.h"

#include "Gdi.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

CFontColorDlg::CFontColorDlg(QWidget* parent, const win::LOGFONTA& lf, win::COLORREF color)
    : QDialog(parent), m_crColor(color), m_lfBase(lf)
{
    setWindowTitle(QStringLiteral("Font"));
    const QFont font = gdi::FontFromLogFont(lf);
    m_pFace = new QFontComboBox(this);
    m_pFace->setCurrentFont(font);
    m_pSize = new QSpinBox(this);
    // The range has to be set before the value, because a spin box starts with a maximum of 99 and
    // would cut a larger height.
    m_pSize->setRange(6, 200);
    m_pSize->setSuffix(QStringLiteral(" px"));
    // Qt reports a pixel size of -1 for a font sized in points; 13 is used then.
    m_pSize->setValue(font.pixelSize() > 0 ? font.pixelSize() : 13);
    m_pBold = new QCheckBox(QStringLiteral("Bold"), this);
    // The weight is reduced to two steps: 900 ticks the box and comes back from GetLogFont as
    // bold, 500 comes back as normal.
    m_pBold->setChecked(lf.lfWeight >= win::FW_BOLD);
    m_pItalic = new QCheckBox(QStringLiteral("Italic"), this);
    m_pItalic->setChecked(lf.lfItalic != 0);
    m_pUnderline = new QCheckBox(QStringLiteral("Underline"), this);
    m_pUnderline->setChecked(lf.lfUnderline != 0);
    m_pStrike = new QCheckBox(QStringLiteral("Strike-out"), this);
    m_pStrike->setChecked(lf.lfStrikeOut != 0);
    m_pColor = new QPushButton(this);
    m_pSample = new QLabel(QStringLiteral("AaBbCc123"), this);
    m_pSample->setAlignment(Qt::AlignCenter);
    m_pSample->setMinimumHeight(48);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Face"), m_pFace);
    form->addRow(QStringLiteral("Height"), m_pSize);
    form->addRow(m_pBold);
    form->addRow(m_pItalic);
    form->addRow(m_pUnderline);
    form->addRow(m_pStrike);
    form->addRow(QStringLiteral("Colour"), m_pColor);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_pSample);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pColor, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(gdi::ToQColor(m_crColor), this);
        // A cancelled colour dialog returns an invalid colour, and the present one is kept.
        if (chosen.isValid())
            SetColor(gdi::FromQColor(chosen));
    });
    // The signals are connected only after the widgets have their first values, so loading them
    // does not redraw the sample again and again.
    for (QCheckBox* box : {m_pBold, m_pItalic, m_pUnderline, m_pStrike})
        connect(box, &QCheckBox::toggled, this, [this] { UpdateSample(); });
    connect(m_pFace, &QFontComboBox::currentFontChanged, this, [this] { UpdateSample(); });
    connect(m_pSize, &QSpinBox::valueChanged, this, [this] { UpdateSample(); });
    // This last call gives the colour button its text and draws the sample for the first time.
    SetColor(color);
}

void CFontColorDlg::SetColor(win::COLORREF color)
{
    m_crColor = color;
    const QColor qc = gdi::ToQColor(color);
    m_pColor->setText(qc.name());
    // Black text goes on light colours and white on dark ones: a grey of 200 gets black, a grey of
    // 100 white.
    m_pColor->setStyleSheet(QStringLiteral("background: %1; color: %2").arg(qc.name(),
                                                                              qc.lightness() > 128 ? "black" : "white"));
    UpdateSample();
}

win::LOGFONTA CFontColorDlg::GetLogFont() const
{
    // The face comes from the combo, and the size and styles are then laid over it from the other
    // widgets.
    QFont font = m_pFace->currentFont();
    font.setPixelSize(m_pSize->value());
    font.setWeight(m_pBold->isChecked() ? QFont::Bold : QFont::Normal);
    font.setItalic(m_pItalic->isChecked());
    font.setUnderline(m_pUnderline->isChecked());
    font.setStrikeOut(m_pStrike->isChecked());
    win::LOGFONTA lf = gdi::LogFontFromQFont(font);
    // What the dialog does not show stays as it was.
    lf.lfWidth = m_lfBase.lfWidth;
    lf.lfEscapement = m_lfBase.lfEscapement;
    lf.lfOrientation = m_lfBase.lfOrientation;
    lf.lfCharSet = m_lfBase.lfCharSet;
    lf.lfOutPrecision = m_lfBase.lfOutPrecision;
    lf.lfClipPrecision = m_lfBase.lfClipPrecision;
    lf.lfQuality = m_lfBase.lfQuality;
    lf.lfPitchAndFamily = m_lfBase.lfPitchAndFamily;
    return lf;
}

void CFontColorDlg::UpdateSample()
{
    m_pSample->setFont(gdi::FontFromLogFont(GetLogFont()));
    // Starting from the label's present palette changes the text colour alone.
    QPalette palette = m_pSample->palette();
    palette.setColor(QPalette::WindowText, gdi::ToQColor(m_crColor));
    m_pSample->setPalette(palette);
}
