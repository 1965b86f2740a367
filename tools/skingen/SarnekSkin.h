#pragma once

// The search client's skin: search.bmp and search.ini (the main window and
// the tile layout dialog) in out/skin/, and logo.bmp and logo.ini (the
// picture of empty tiles) in out/, rendered from skins/sarnek/search.items.

#include <QString>

// Returns 0, or 1 after a message on stderr.
int GenerateSarnekSkin(const QString& source, const QString& out);
