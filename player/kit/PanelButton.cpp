/*
 * Feeds mouse events into the state machine in m_model and paints whichever of the four stored
 * pictures it selects. Handlers change the model first and then schedule a repaint, so painting
 * only reads state. A release has three steps, ButtonUp, the owner's callback and FinishButtonUp,
 * and stops after the second if the callback destroyed the button. Until pictures are set the
 * model is disabled and ignores the mouse.
 */
#include "PanelButton.h"

#include "BitmapResource.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

using EImage = CPanelButtonModel::EImage;

CPanelButton::CPanelButton(QWidget* parent) : CPanelButton(false, parent) {}

CPanelButton::CPanelButton(bool bToggle, QWidget* parent) : QWidget(parent), m_model(bToggle)
{
    // Without tracking, Qt sends moves only while a mouse button is held, and the hover picture
    // could not follow the pointer.
    setMouseTracking(true);
}

bool CPanelButton::SetImagesFromResources(IPanelOwner* owner, int normal, int down, int hover, int disabled)
{
    QImage images[4];
    bool all = true;
    const int numbers[4] = {normal, down, hover, disabled};
    for (int i = 0; i < 4; ++i) {
        // Numbers 10, 11, -1, -1 load bitmaps 10, 11, 10, 10; zero is not negative and is looked
        // up as it stands.
        const int number = numbers[i] < 0 ? normal : numbers[i];
        images[i] = LoadBitmapResource(number);
        all = all && !images[i].isNull();
    }
    SetImages(owner, images);
    return all;
}

bool CPanelButton::SetImagesFromPieces(IPanelOwner* owner, const QImage& normal, const QImage& down,
                                       const QImage& hover, const QImage& disabled)
{
    const QImage images[4] = {normal, down.isNull() ? normal : down, hover.isNull() ? normal : hover,
                              disabled.isNull() ? normal : disabled};
    // Only a null normal piece makes the result false; the others have already fallen back to it.
    return SetImages(owner, images) && !normal.isNull();
}

bool CPanelButton::SetImages(IPanelOwner* owner, const QImage (&images)[4])
{
    // The pointer is kept but not owned, so the owner must outlive the button or be replaced here.
    m_pOwner = owner;
    for (int i = 0; i < 4; ++i)
        m_images[i] = images[i];
    // A picture control takes the size of its picture.
    if (!m_images[0].isNull())
        resize(m_images[0].size());
    // Also drops any capture and selects the Normal picture; a toggle's latched flag survives a
    // change of pictures.
    m_model.SetEnabled(true);
    Show();
    return true;
}

void CPanelButton::Enable(bool bEnable)
{
    m_model.SetEnabled(bEnable);
    Show();
}

const QImage& CPanelButton::GetImage(EImage image) const
{
    switch (image) {
    case EImage::Normal: return m_images[0];
    case EImage::Down: return m_images[1];
    case EImage::Hover: return m_images[2];
    case EImage::Disabled: return m_images[3];
    }
    return m_images[0];
}

void CPanelButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage& image = GetCurrentImage();
    if (image.isNull()) {
        // An empty picture control shows the window behind it.
        return;
    }
    painter.drawImage(0, 0, image);
}

bool CPanelButton::Notify()
{
    if (!m_pOwner)
        return true;
    // The owner may delete the button inside the callback; the QPointer then turns null, and the
    // caller must touch no member after a false result.
    QPointer<CPanelButton> self(this);
    m_pOwner->OnPanelButtonMessage(NotifyMessage(), this);
    return !self.isNull();
}

void CPanelButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_model.ButtonDown();
    Show();
}

void CPanelButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool notify = m_model.ButtonUp();
    Show();
    if (notify && !Notify())
        return;
    // If the owner disabled the button in its callback this does nothing, so the Disabled picture
    // stays.
    m_model.FinishButtonUp();
    Show();
}

void CPanelButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt sends press, release, double click, release, so the second press arrives here. The first
    // release cleared m_bPressed, so the last one does not notify again.
    const bool notify = m_model.DoubleClick();
    Show();
    if (notify)
        Notify();
}

void CPanelButton::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    m_model.Move(CPanelButtonModel::StrictlyInside(at.x(), at.y(), width(), height()));
    Show();
}

void CPanelButton::enterEvent(QEnterEvent* event)
{
    const QPoint at = event->position().toPoint();
    m_model.Move(CPanelButtonModel::StrictlyInside(at.x(), at.y(), width(), height()));
    Show();
}

void CPanelButton::leaveEvent(QEvent*)
{
    // Windows learns of the leave from the hover capture; here it is told.
    m_model.Move(false);
    Show();
}
