#pragma once

// Bitmaps built into the program by number, as a Windows program carries
// its BITMAP resources: the player compiles them in under ":/bitmaps/".

#include <QImage>

// The built-in bitmap with that number; a null image when there is none.
QImage LoadBitmapResource(int number);
