#include "FolderPicker.h"

#include "folder/WindowsPath.h"

#include "Paths.h"

#include <QFileDialog>
#include <QString>

std::string BrowseForFolder(QWidget* parent, const char* title, const std::string& stored)
{
    const QString start = QString::fromStdString(DialogStartFolder(stored));
    const QString chosen = QFileDialog::getExistingDirectory(parent, QString::fromUtf8(title ? title : ""), start);
    if (chosen.isEmpty())
        return {};
    return WindowsPathOf(chosen.toStdString());
}
