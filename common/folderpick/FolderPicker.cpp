#include "FolderPicker.h"

#include "folder/WindowsPath.h"

#include "Paths.h"

#include <QFileDialog>
#include <QString>

std::string BrowseForFolder(QWidget* parent, const char* title)
{
    // Drive C: always exists on the recorder PC; here its folder may not yet.
    const std::string drive = win::NativePath("c:\\");
    win::EnsureDirectory(drive);
    const QString start = QString::fromStdString(drive);
    const QString chosen = QFileDialog::getExistingDirectory(parent, QString::fromUtf8(title ? title : ""), start);
    if (chosen.isEmpty())
        return {};
    return WindowsPathOf(chosen.toStdString());
}
