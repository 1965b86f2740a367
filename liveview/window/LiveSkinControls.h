#pragma once

// The live-view client's skinned buttons and labels. Both take their place,
// faces, colours and font from an item of skin set 1 and may move to another
// item when the window changes its layout.

#include "WinTypes.h"

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include <string>

enum ELiveButtonKind {
    LIVE_BUTTON_PUSH = 0,    // pressed only while held
    LIVE_BUTTON_STAYS = 1,   // stays pressed after a click until the window releases it
    LIVE_BUTTON_TOGGLE = 2,  // each click flips it
};

class CLiveSkinButton : public QAbstractButton {
    Q_OBJECT
public:
    CLiveSkinButton(QWidget* parent, int id, const char* caption, ELiveButtonKind kind);

    int Id() const { return m_nId; }
    ELiveButtonKind Kind() const { return m_eKind; }
    // Moves to a skin item (its rectangle and faces) and takes a tip text
    // number; false when the skin has no such item (the button hides). A
    // panel's controls give the panel's own place as the origin.
    bool SetItem(int item, int tipText, QPoint origin = {});
    int Item() const { return m_nItem; }
    // The latched state of the stays-pressed and toggle kinds.
    void SetPressed(bool pressed) { setChecked(pressed); update(); }
    bool IsPressed() const { return isChecked(); }

signals:
    void Command(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_nId;
    int m_nItem = 0;
    ELiveButtonKind m_eKind;
    std::string m_strCaption;
    bool m_bHover = false;
};

class CLiveSkinLabel : public QWidget {
    Q_OBJECT
public:
    CLiveSkinLabel(QWidget* parent, int item, QPoint origin = {});

    bool SetItem(int item);
    int Item() const { return m_nItem; }
    void SetText(const std::string& text);
    const std::string& Text() const { return m_strText; }
    // A picture file drawn stretched over the label; the item's own face
    // when the file cannot be read. Returns whether the file was read.
    bool SetPictureFile(const std::string& path);
    bool HasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nItem = 0;
    QPoint m_origin;
    std::string m_strText;
    QImage m_picture;
};
