#pragma once

// The file and folder pickers the programs share: Qt's own dialogs, started
// on drive C: of the data root, in the look of the skinned window they open
// over, naming every place on a drive as the user knows it ("C:\clips" in
// "Look in", the drives "C:", "D:" at the side) rather than by the data
// root's folder behind it, and giving the chosen place in Windows form
// ("D:\Backup" for a folder below a drive, the native path otherwise).

#include <string>

class QFileDialog;
class QWidget;

// Readies a file or folder dialog before it is shown: Qt's dialog rather
// than the desktop's, the look of the window it opens over (when that is a
// skinned one), the drives of the data root at its side and drive places
// named in Windows form while it is up.
void MakeDriveAware(QFileDialog& dialog, const QWidget* over);

// Empty when cancelled. The dialog opens in the stored folder when it exists
// (DialogStartFolder), else on drive C:.
std::string BrowseForFolder(QWidget* parent, const char* title, const std::string& stored = {});

// The chosen folder (native, or in Windows form already) in Windows form when
// it lies on a drive of the data root ("C:\clips"); otherwise empty, and
// *refusal (when given) holds the sentence that tells the user why nothing
// was taken.
std::string DriveFolderOf(const std::string& nativeChosen, std::string* refusal = nullptr);
