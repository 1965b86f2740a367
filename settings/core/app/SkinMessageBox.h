#pragma once

// Modal message boxes of the settings program. Messages are skin texts fetched
// by number; the caption defaults to the program's name. Before a skin has
// loaded, the few texts that can be needed then come from built-in fallbacks
// (the skin library's).

#include "WinTypes.h"

#include <string>

class QWidget;

// The program's caption of message boxes.
inline constexpr const char* kMessageCaption = "Harnix";

// Shows the text with the buttons and icon of `type` (MB_OK, MB_OKCANCEL,
// MB_YESNO, MB_YESNOCANCEL, MB_RETRYCANCEL; MB_ICONEXCLAMATION and the other
// icons) and returns the button chosen: IDOK, IDCANCEL, IDYES, IDNO, IDRETRY.
// A null caption is the program's.
int ShowMessageBox(QWidget* parent, const char* text, win::UINT type = win::MB_OK, const char* caption = nullptr);

// The same with skin text `textId` of the main skin set.
int SkinMessageBox(int textId, win::UINT type = win::MB_OK, const char* caption = nullptr, QWidget* parent = nullptr);

// Skin text `textId` with its one "%d" replaced by the number, as
// SkinMessageBox shows it.
int SkinMessageBoxNumber(int textId, int number, win::UINT type = win::MB_OK, const char* caption = nullptr,
                         QWidget* parent = nullptr);
// A text with its one "%d" replaced by the number ("%%" stays a percent
// sign); a text with any other conversion, or more than one, is returned as
// it stands, so that a skin text can never act as a format.
std::string FormatSkinNumber(const char* text, int number);
