#include "FolderDialog.h"

#include "FolderPicker.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

std::string RunFolderDialog(QWidget* parent, const QString& title, const QString& start)
{
    QFileDialog dialog(parent, title, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    MakeDriveAware(dialog, parent);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QString chosen;
    // The name line of the dialog's own widgets (a desktop's dialog has none).
    if (const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        const QString typed = edit->text().trimmed();
        // Several names in quotes are the list's marks, not one folder typed.
        if (!typed.isEmpty() && !typed.startsWith(u'"')) {
            const QFileInfo info(QDir::isAbsolutePath(typed) ? typed : dialog.directory().absoluteFilePath(typed));
            if (info.isDir())
                chosen = info.absoluteFilePath();
        }
    }
    if (chosen.isEmpty()) {
        const QStringList files = dialog.selectedFiles();
        if (!files.isEmpty())
            chosen = files.first();
    }
    return chosen.isEmpty() ? std::string() : QDir::cleanPath(chosen).toStdString();
}
