/*
 * Shows a frameless picture window cut to shape by a key colour, with text painted over it. Create
 * stores the text, time limit and style, SetBitmap gives the window its size and outline, and the
 * text setters fill the fields that paintEvent reads. Show centres the window by its current size,
 * so the picture has to be set before it. Hiding comes from a call, the timer or a click,
 * depending on the style and time limit.
 */
#include "SplashScreenEx.h"

#include "Gdi.h"
#include "Paths.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cstring>

CSplashScreenEx::CSplashScreenEx()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

CSplashScreenEx::~CSplashScreenEx() = default;

win::BOOL CSplashScreenEx::Create(QWidget* parent, const char* text, win::DWORD timeout, win::DWORD style)
{
    // Passing the flags along keeps this a top-level window; setParent with the parent alone would
    // make it a child inside the parent.
    if (parent)
        setParent(parent, windowFlags());
    m_strText = text ? text : "";
    m_dwTimeout = timeout;
    m_dwStyle = style;
    setWindowTitle(gdi::FromAnsi(m_strText));
    return win::TRUE;
}

win::BOOL CSplashScreenEx::SetBitmap(const char* fileName, win::BYTE red, win::BYTE green, win::BYTE blue)
{
    if (!fileName)
        return win::FALSE;
    QImage picture(QString::fromStdString(win::NativePath(fileName)));
    return UsePicture(picture, red, green, blue);
}

win::BOOL CSplashScreenEx::SetBitmap(win::UINT resourceId, win::BYTE red, win::BYTE green, win::BYTE blue)
{
    if (resourceId != IDB_SPLASH)
        return win::FALSE;
    return UsePicture(QImage(QStringLiteral(":/harnix/splash.png")), red, green, blue);
}

win::BOOL CSplashScreenEx::UsePicture(const QImage& picture, win::BYTE red, win::BYTE green, win::BYTE blue)
{
    if (picture.isNull())
        return win::FALSE;
    // Both this format and qRgb carry a full alpha byte, so the key comparison below works on
    // whole 32-bit values and only exact matches count.
    m_imgPicture = picture.convertToFormat(QImage::Format_RGB32);
    resize(m_imgPicture.size());
    // Through QBitmap::fromImage, the pixels matched under MaskInColor become the transparent part
    // of the mask.
    const QImage mask = m_imgPicture.createMaskFromColor(qRgb(red, green, blue), Qt::MaskInColor);
    setMask(QBitmap::fromImage(mask));
    return win::TRUE;
}

void CSplashScreenEx::SetTextFont(const char* face, int pointTenths, int style)
{
    // Points at 96 pixels per inch, as the kit's CreatePointFont did.
    win::LOGFONTA lf{};
    // Adding 360, half the divisor, rounds to the nearest pixel: 110 tenths is 14.67 pixels and
    // gives -15. The minus sign asks for character height, not cell height.
    lf.lfHeight = -((pointTenths * 96 + 360) / 720);
    lf.lfWeight = (style & 1) ? win::FW_BOLD : win::FW_NORMAL;
    lf.lfItalic = (style & 2) ? 1 : 0;
    lf.lfUnderline = (style & 4) ? 1 : 0;
    // The structure starts zeroed and its last byte is never written, so a long name is cut but
    // still terminated.
    std::strncpy(lf.lfFaceName, face ? face : "", win::LF_FACESIZE - 1);
    m_font = gdi::FontFromLogFont(lf);
}

void CSplashScreenEx::SetText(const char* text)
{
    m_strText = text ? text : "";
    update();
}

void CSplashScreenEx::Show()
{
    // Without a parent, CSS_CENTERAPP falls back to the primary screen, which is also the choice
    // for every other style.
    if (m_dwStyle & CSS_CENTERAPP && parentWidget()) {
        QRect area = parentWidget()->window()->geometry();
        move(area.center() - rect().center());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
    show();
    raise();
    // Paints at once instead of waiting for the event loop to deliver a paint event.
    repaint();
    if (m_dwTimeout)
        QTimer::singleShot(static_cast<int>(m_dwTimeout), this, [this] { Hide(); });
}

void CSplashScreenEx::Hide()
{
    hide();
}

void CSplashScreenEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_imgPicture);
    painter.setFont(m_font);
    painter.setPen(gdi::ToQColor(m_crText));
    // DrawText takes a pointer, so it gets a copy and the stored rectangle stays as set.
    win::RECT text = m_rcText;
    gdi::DrawText(painter, gdi::FromAnsi(m_strText), &text, m_nFormat);
}

void CSplashScreenEx::mousePressEvent(QMouseEvent* event)
{
    if (m_dwStyle & CSS_HIDEONCLICK)
        Hide();
    event->accept();
}
