#pragma once

// The look of the boxes and dialogs of the skinned programs: their skins'
// dark panels, light text and blue default button, so that no box or dialog
// stands out as the desktop's light default among the skinned windows. A
// program without a skin (its windows in the desktop's look) keeps the
// desktop's look for its boxes too, by not calling this.

class QWidget;

// Sets the look on a box, dialog or popup menu before it is shown: a message
// box gets the message boxes' look (the text and buttons a little larger), a
// menu the panels' colours, any other dialog only the colours, so its
// laid-out controls keep their sizes.
void ApplySkinLook(QWidget* window);

// Marks a skinned program's main window, so that a box which shared code
// opens over it (ApplySkinLookOver) takes the look as well.
void MarkSkinnedWindow(QWidget* window);

// Sets the look on a box or dialog when the window it opens over is a marked
// main window or a dialog of one; otherwise leaves the desktop's look.
void ApplySkinLookOver(QWidget* window, const QWidget* over);
