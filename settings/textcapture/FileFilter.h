#pragma once

// File-open filters as the stored texts write them, "XSL File (*.xsl)|*.xsl|
// All files (*.*)|*.*||", turned into the form Qt's file dialog takes:
// "XSL File (*.xsl);;All files (*)". A description that does not name its
// patterns gets them added; "*.*" means every file.

#include <QString>

QString QtFileFilter(const QString& filter);
