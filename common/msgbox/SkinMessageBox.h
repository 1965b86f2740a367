#pragma once

// The programs' modal message boxes. Messages are skin texts fetched by number;
// the caption is the one the program set at its start. Before a skin has
// loaded, the few texts that can be needed then come from built-in fallbacks
// (the skin library's). Tests put a sink in place of the box and see every
// message the program would show.

#include "WinTypes.h"

#include <functional>
#include <string>

class QWidget;

// The caption of every box that names none; a program sets it once at its
// start. Until then it is the application's name.
void SetMessageCaption(const char* caption);
std::string MessageCaption();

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

// A warning with only an OK button, as the live-view client shows its
// failures.
void ShowSkinMessage(const char* text, QWidget* parent = nullptr);
// The same with skin text `textId`.
void ShowSkinTextMessage(int textId, QWidget* parent = nullptr);

// "The program "Name.exe" could not be started.": a program named by its
// file name, whatever folder it was looked for in, so the user knows what is
// missing.
std::string ProgramNotStartedText(const std::string& program);

// While a sink is set, every box gives its text to the sink instead of
// showing, and answers with its default button. Null restores the real box.
using MessageSink = std::function<void(const std::string& text)>;
void SetMessageSinkForTesting(MessageSink sink);
