#pragma once

// The search client's skin: search.bmp and search.ini (the main window and
// the tile layout dialog) in out/skin/, and logo.bmp and logo.ini (the
// picture of empty tiles) in out/, rendered from skins/sarnek/search.items.

#include <QImage>
#include <QString>

// The picture of a camera that shows none: a camera sign and "NO PICTURE".
QImage NoPictureLogo(int width, int height);

// Returns 0, or 1 after a message on stderr.
int GenerateSarnekSkin(const QString& source, const QString& out);
