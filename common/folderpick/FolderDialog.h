#pragma once

// The folder dialog itself: what the programs' folder pickers open, and how
// the folder the user chose is read back from it.

#include <QString>

#include <string>

class QWidget;

// Runs a folder dialog that opens in `start` (native); the native folder the
// user chose, empty when cancelled. A folder typed into the dialog's name
// line is taken as typed: while a path is typed, the dialog's list marks
// every folder the typing passes through (the shown folder itself on the way
// to a full path below it), and the dialog's own answer would be the first
// of those.
std::string RunFolderDialog(QWidget* parent, const QString& title, const QString& start);
