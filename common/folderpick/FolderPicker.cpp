#include "FolderPicker.h"

#include "FolderDialog.h"
#include "folder/WindowsPath.h"

#include "Paths.h"

#include <QString>

std::string BrowseForFolder(QWidget* parent, const char* title, const std::string& stored)
{
    const QString start = QString::fromStdString(DialogStartFolder(stored));
    const std::string chosen = RunFolderDialog(parent, QString::fromUtf8(title ? title : ""), start);
    if (chosen.empty())
        return {};
    return WindowsPathOf(chosen);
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
