#include "SkinLook.h"

#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QString>
#include <QVariant>

namespace {

const char* kSkinnedProperty = "ostrelSkinned";

const char* kMessageStyle = R"(
QMessageBox { background: #141B23; }
QMessageBox QLabel { color: #E6EDF3; font-family: "Liberation Sans"; font-size: 15px; }
QPushButton { background: #243140; color: #E8EEF4; border: 1px solid #3B4E60; padding: 6px 22px; min-width: 64px;
              font-family: "Liberation Sans"; font-size: 14px; font-weight: bold; }
QPushButton:default { background: #1F6E8C; border-color: #3FB6DC; }
QPushButton:pressed { background: #1B2530; }
)";

// Colours only: fonts, paddings and sizes stay the dialog's own (but for the
// desktop's file and print dialogs, whose buttons the colours leave cramped).
// A control whose face the style would draw in the desktop's colours gets its
// own here (check boxes, radio buttons, the header beyond its last section),
// or it would vanish on the dark panel or stand out as a light block.
const char* kDialogStyle = R"(
QDialog { background: #141B23; color: #E6EDF3; }
QLabel, QCheckBox, QRadioButton, QGroupBox { color: #E6EDF3; background: transparent; }
QLineEdit, QSpinBox, QComboBox, QTreeWidget, QTableWidget, QListWidget, QTimeEdit, QDateEdit {
    background: #0C1117; color: #E6EDF3; border: 1px solid #3B4E60;
    selection-background-color: #1F6E8C; selection-color: #FFFFFF; }
QLineEdit:disabled, QSpinBox:disabled, QComboBox:disabled { color: #5F7183; border-color: #263241; }
QComboBox QAbstractItemView { background: #0C1117; color: #E6EDF3; selection-background-color: #1F6E8C; }
QHeaderView { background: #1C2631; }
QHeaderView::section { background: #1C2631; color: #E6EDF3; border: 1px solid #263241; }
QTableCornerButton::section { background: #1C2631; border: 1px solid #263241; }
QCheckBox:disabled, QRadioButton:disabled { color: #5F7183; }
QCheckBox::indicator, QRadioButton::indicator { width: 13px; height: 13px; background: #0C1117;
    border: 1px solid #8FA1B3; }
QRadioButton::indicator { border-radius: 7px; }
QCheckBox::indicator:checked { background: #3FB6DC; border-color: #3FB6DC; }
QRadioButton::indicator:checked { border-color: #3FB6DC;
    background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                                stop: 0 #3FB6DC, stop: 0.5 #3FB6DC, stop: 0.6 #0C1117, stop: 1 #0C1117); }
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: #3B4E60; }
QCheckBox::indicator:checked:disabled { background: #3B4E60; border-color: #3B4E60; }
QTabWidget::pane { border: 1px solid #3B4E60; }
QTabBar::tab { background: #1C2631; color: #8FA1B3; border: 1px solid #263241; padding: 4px 10px; }
QTabBar::tab:selected { background: #243140; color: #E6EDF3; }
QPushButton { background: #243140; color: #E8EEF4; border: 1px solid #3B4E60; }
QPushButton:default { background: #1F6E8C; border-color: #3FB6DC; }
QPushButton:pressed { background: #1B2530; }
QPushButton:disabled { color: #5F7183; border-color: #263241; }
QAbstractItemView { background: #0C1117; color: #E6EDF3; border: 1px solid #3B4E60;
    selection-background-color: #1F6E8C; selection-color: #FFFFFF; }
QToolButton { background: #243140; color: #E8EEF4; border: 1px solid #3B4E60; padding: 2px; }
QToolButton:pressed, QToolButton:checked { background: #1F6E8C; }
QToolButton:disabled { background: #1B2530; border-color: #263241; }
QSplitter::handle { background: #263241; }
QScrollBar:vertical { background: #0C1117; width: 12px; margin: 0; }
QScrollBar:horizontal { background: #0C1117; height: 12px; margin: 0; }
QScrollBar::handle { background: #3B4E60; min-width: 20px; min-height: 20px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QFileDialog QPushButton, QPrintDialog QPushButton { padding: 3px 14px; }
)";

// A popup menu: the panels' colours, the blue of the default button for the
// item under the mouse.
const char* kMenuStyle = R"(
QMenu { background: #141B23; color: #E6EDF3; border: 1px solid #3B4E60; padding: 2px; }
QMenu::item { padding: 4px 24px 4px 16px; background: transparent; }
QMenu::item:selected { background: #1F6E8C; color: #FFFFFF; }
QMenu::item:disabled { color: #5F7183; }
QMenu::separator { height: 1px; background: #263241; margin: 3px 6px; }
)";

} // namespace

void ApplySkinLook(QWidget* window)
{
    if (!window)
        return;
    const char* style = qobject_cast<QMessageBox*>(window) ? kMessageStyle
        : qobject_cast<QMenu*>(window)                     ? kMenuStyle
                                                           : kDialogStyle;
    window->setStyleSheet(QString::fromLatin1(style));
}

void MarkSkinnedWindow(QWidget* window)
{
    if (window)
        window->setProperty(kSkinnedProperty, true);
}

void ApplySkinLookOver(QWidget* window, const QWidget* over)
{
    // A dialog of a skinned window (the export dialog of the search window)
    // counts as that window.
    for (const QWidget* w = over; w; w = w->parentWidget())
        if (w->isWindow() && w->property(kSkinnedProperty).toBool()) {
            ApplySkinLook(window);
            return;
        }
}
