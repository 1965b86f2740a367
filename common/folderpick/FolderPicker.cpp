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

std::string DriveFolderOf(const std::string& nativeChosen, std::string* refusal)
{
    const std::string chosen = WindowsPathOf(nativeChosen);
    if (IsDrivePath(chosen))
        return chosen;
    if (refusal)
        *refusal = "\"" + chosen + "\" is outside every drive of the recorder. Choose a place on one of its drives.";
    return {};
}
