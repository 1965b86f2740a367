#pragma once

// The clip player's panel skin: one picture (lumbrik.bmp) cut by an INI file
// (Lumbrik.ini, a section per piece with "pos=x1,y1,x2,y2"), rendered from
// skins/lumbrik/panel.items in the suite's look. The same pieces are also
// written one file per built-in bitmap number ("<number>.bmp"), which the
// player compiles in and shows when the skin files are missing.

#include <QString>

// Writes out/lumbrik.bmp, out/Lumbrik.ini and builtin/<number>.bmp (when
// builtin is not empty). Returns 0, or 1 after a message on stderr.
int GenerateLumbrikSkin(const QString& source, const QString& out, const QString& builtin);
