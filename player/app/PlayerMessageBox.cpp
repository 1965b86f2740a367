#include "PlayerMessageBox.h"

#include <QMessageBox>

namespace {

// The colours of the player's panel and menu, so that a message reads as the
// player's own and not as a stray grey box.
const char kMessageStyle[] =
    "QMessageBox { background: #161E28; border: 1px solid #263241; }"
    "QMessageBox QLabel { color: #E6EDF3; font-family: \"Liberation Sans\"; font-size: 13px; }"
    "QPushButton { background: #123D4F; color: #E6EDF3; border: 1px solid #2B6F88; padding: 5px 22px;"
    "  min-width: 60px; font-family: \"Liberation Sans\"; font-weight: bold; }"
    "QPushButton:pressed { background: #0E2F3D; }";

} // namespace

void ShowPlayerMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(PLAYER_TITLE), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("playerMessage"));
    box.setStyleSheet(QString::fromLatin1(kMessageStyle));
    box.exec();
}
