#include "PlayerMessageBox.h"

#include <QMessageBox>

void ShowPlayerMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(PLAYER_TITLE), text, QMessageBox::Ok, parent);
    box.exec();
}
