#pragma once

// The pop-up player's skin: Nestrel.bmp (frame, bottom strip and the faces
// of its ten buttons) and Nestrel.ini (a section per button with POS_DEST
// and POS_DSRC), rendered from skins/nestrel/nestrel.items in the suite's
// look.

#include <QString>

// Writes out/skin/Nestrel.bmp and out/skin/Nestrel.ini, and the same two
// files into builtin (when not empty). Returns 0, or 1 after a message on stderr.
int GenerateNestrelSkin(const QString& source, const QString& out, const QString& builtin);
