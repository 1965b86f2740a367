#pragma once

// A bitmap push button of the player's panel (a subclassed static picture
// control on Windows): it shows one of four pictures, normal, down, hover
// and disabled, by its mouse state (CPanelButtonModel) and sends its owner
// WM_PANEL_BUTTON when it is clicked. It takes the size of its normal
// picture, as a picture control does.
//
// The button is a plain widget; the owner enables and disables it with
// Enable, not with QWidget::setEnabled.

#include "PanelButtonModel.h"
#include "PanelOwner.h"

#include <QImage>
#include <QWidget>

class CPanelButton : public QWidget {
    Q_OBJECT
public:
    explicit CPanelButton(QWidget* parent = nullptr);

    // Loads the four built-in bitmaps by number (a negative number means the
    // normal one again), stores the owner, enables the button and shows the
    // normal picture. True when every bitmap loaded; a bitmap that does not
    // load leaves that picture empty and the button still works.
    bool SetImagesFromResources(IPanelOwner* owner, int normal, int down, int hover, int disabled);
    // The same with pieces of the skin; a missing (null) down, hover or
    // disabled piece means the normal piece.
    bool SetImagesFromPieces(IPanelOwner* owner, const QImage& normal, const QImage& down, const QImage& hover,
                             const QImage& disabled);
    // Stores the flag, ends any capture, shows the normal picture when
    // enabled and the disabled one otherwise.
    void Enable(bool bEnable);
    bool IsButtonEnabled() const { return m_model.IsEnabled(); }

    CPanelButtonModel::EImage GetShownImage() const { return m_model.GetImage(); }
    // The picture for a state, and the one shown now.
    const QImage& GetImage(CPanelButtonModel::EImage image) const;
    const QImage& GetCurrentImage() const { return GetImage(m_model.GetImage()); }

protected:
    explicit CPanelButton(bool bToggle, QWidget* parent);
    // The message this button sends its owner.
    virtual win::UINT NotifyMessage() const { return WM_PANEL_BUTTON; }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    void Show() { update(); }
    // Tells the owner; false when the button went away meanwhile.
    bool Notify();

    CPanelButtonModel m_model;

private:
    bool SetImages(IPanelOwner* owner, const QImage (&images)[4]);

    IPanelOwner* m_pOwner = nullptr;
    QImage m_images[4];
};
