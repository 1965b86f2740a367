#pragma once

// Keeping the picture on the screen: as a JPEG still with its caption and the
// authenticity trailer, or printed on paper with its recording time. Both
// work on a copy of the picture (24-bit B,G,R rows, positive height:
// bottom-up). A still or a print that fails says so in a message box, so a
// failed save never looks like a saved one.

#include "WinTypes.h"

#include <functional>
#include <memory>
#include <string>

class QPrinter;
class QWidget;

// Asks for the file name (the save-as dialog; an empty answer is Cancel),
// draws the caption " %02d:%d-%02d-%02d %02d:%02d:%02d %03d" into a copy,
// writes it as a JPEG of quality 75 and appends the trailer with camera + 1
// and the content time. Both happen under a temporary name beside the chosen
// one, which is replaced (without a question) only when both succeeded; a
// failure leaves no file behind and an earlier file as it was. Returns 1.
int SaveStillAs(QWidget* parent, const win::BYTE* picture, int length, int width, int height,
                const win::SYSTEMTIME& time, int camera);

// Asks for a printer (the print dialog; null is Cancel) and prints the
// picture stretched to 3520 x 2400 device pixels at (704, vertical
// resolution / 10), with "Record Time : ..." at ((horizontal resolution -
// 2112) / 2 + 10, vertical resolution / 2 + 1000), as the document
// "Print image".
void PrintStill(QWidget* parent, const win::SYSTEMTIME& time, int camera, const win::BYTE* picture, int width,
                int height);

// The still's caption, and the printed line.
std::string StillCaption(const win::SYSTEMTIME& time, int camera);
std::string PrintedTimeLine(const win::SYSTEMTIME& time);

// Tests put their own answers in place of the two dialogs (empty functions
// restore the dialogs).
using SaveDialogHook = std::function<std::string(QWidget* parent)>;
using PrintDialogHook = std::function<std::unique_ptr<QPrinter>(QWidget* parent)>;
void SetStillDialogsForTesting(SaveDialogHook save, PrintDialogHook print);
// Tests receive the failure messages instead of a message box.
using StillMessageHook = std::function<void(QWidget* parent, const std::string& text)>;
void SetStillMessageForTesting(StillMessageHook hook);
