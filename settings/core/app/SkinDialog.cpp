/*
 * Passes the popup's parent and the shared dialog template to CSkinWindow.
 */
#include "SkinDialog.h"

CSkinDialog::CSkinDialog(QWidget* parent) : CSkinWindow(parent, IDD_SKIN_DIALOG) {}

CSkinDialog::~CSkinDialog() = default;
