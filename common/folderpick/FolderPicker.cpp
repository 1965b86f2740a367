#include "FolderPicker.h"

#include "FolderDialog.h"
#include "folder/WindowsPath.h"

#include "Paths.h"
#include "SkinLook.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

namespace {

// Qt's dialog keeps the place of each entry of "Look in" and of the side
// list under this role of their models.
constexpr int kPlaceRole = Qt::UserRole + 1;

std::string WindowsPlaceOf(const QString& native)
{
    return native.isEmpty() ? std::string() : WindowsPathOf(QDir::cleanPath(native).toStdString());
}

// Names the entries on a drive in Windows form ("C:\clips" in full, or the
// drive alone, "C:", for the side list); in "Look in" the places outside
// every drive (the data root's own folders and those above it) are left
// out, as the recorder has nothing there.
void NameDrivePlaces(QAbstractItemModel* model, QListView* view, bool fullPath)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QVariant place = index.data(kPlaceRole);
        if (!place.isValid())
            continue; // a heading ("Recent Places")
        const std::string windows = WindowsPlaceOf(place.toUrl().toLocalFile());
        const bool onDrive = IsDrivePath(windows);
        if (view)
            view->setRowHidden(row, !onDrive);
        if (!onDrive)
            continue;
        const QString name = QString::fromStdString(fullPath ? windows : windows.substr(0, 2));
        // Qt names the entry again whenever its folder changes; it is named
        // back at once, and a name that is right already is left alone.
        if (index.data(Qt::DisplayRole).toString() != name)
            model->setData(index, name, Qt::DisplayRole);
    }
}

void KeepDriveNames(QAbstractItemModel* model, QListView* view, bool fullPath)
{
    if (!model)
        return;
    QPointer<QListView> shown(view);
    auto rename = [model, shown, fullPath] { NameDrivePlaces(model, shown.data(), fullPath); };
    QObject::connect(model, &QAbstractItemModel::dataChanged, model, rename);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model, rename);
    QObject::connect(model, &QAbstractItemModel::modelReset, model, rename);
    rename();
}

} // namespace

void MakeDriveAware(QFileDialog& dialog, const QWidget* over)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    ApplySkinLookOver(&dialog, over);
    QList<QUrl> drives;
    const win::DWORD letters = win::GetLogicalDrives();
    for (int i = 0; i < 26; ++i)
        if (letters & (1u << i))
            drives.append(QUrl::fromLocalFile(QString::fromStdString(win::DriveRoot(static_cast<char>('a' + i)))));
    dialog.setSidebarUrls(drives);
    if (auto* lookIn = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo"))) {
        KeepDriveNames(lookIn->model(), qobject_cast<QListView*>(lookIn->view()), true);
        auto tip = [lookIn](const QString& folder) {
            // After Qt's own tip for the folder, which names its native path.
            QTimer::singleShot(0, lookIn, [lookIn, folder] {
                lookIn->setToolTip(QString::fromStdString(WindowsPlaceOf(folder)));
            });
        };
        QObject::connect(&dialog, &QFileDialog::directoryEntered, lookIn, tip);
        tip(dialog.directory().absolutePath());
    }
    if (auto* side = dialog.findChild<QListView*>(QStringLiteral("sidebar")))
        KeepDriveNames(side->model(), nullptr, false);
}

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
