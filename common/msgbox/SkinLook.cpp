#include "SkinLook.h"

#include <QDialog>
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

// Colours only: fonts, paddings and sizes stay the dialog's own. A control
// whose face the style would draw in the desktop's colours gets its own here
// (check boxes, radio buttons, the header beyond its last section), or it
// would vanish on the dark panel or stand out as a light block.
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
)";

} // namespace

void ApplySkinLook(QWidget* window)
{
    if (!window)
        return;
    window->setStyleSheet(QString::fromLatin1(qobject_cast<QMessageBox*>(window) ? kMessageStyle : kDialogStyle));
}

void MarkSkinnedWindow(QWidget* window)
{
    if (window)
        window->setProperty(kSkinnedProperty, true);
}

void ApplySkinLookOver(QWidget* window, const QWidget* over)
{
    if (over && over->window()->property(kSkinnedProperty).toBool())
        ApplySkinLook(window);
}
