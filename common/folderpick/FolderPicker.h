#pragma once

// The folder picker the programs share: a folder dialog that starts on drive
// C: of the data root and gives the chosen folder in Windows form ("D:\Backup"
// for a folder below a drive, the native path otherwise).

#include <string>

class QWidget;

// Empty when cancelled. The dialog opens in the stored folder when it exists
// (DialogStartFolder), else on drive C:.
std::string BrowseForFolder(QWidget* parent, const char* title, const std::string& stored = {});

// The chosen folder (native, or in Windows form already) in Windows form when
// it lies on a drive of the data root ("C:\clips"); otherwise empty, and
// *refusal (when given) holds the sentence that tells the user why nothing
// was taken.
std::string DriveFolderOf(const std::string& nativeChosen, std::string* refusal = nullptr);
