#pragma once

// Where the control panel's skin comes from: the picture "lumbrik.bmp" cut
// into 55 pieces by the sections of ".\Lumbrik.ini" (key "pos",
// "x1,y1,x2,y2", right and bottom exclusive), both in the current directory.
// A user who starts the player from elsewhere gets the pair beside the
// program instead; without a whole pair the panel shows its built-in
// bitmaps.

#include "PanelImageStrip.h"
#include "PanelSkinSections.h"
#include "WinTypes.h"

#include <string>
#include <vector>

struct tagPANELSKINFILES {
    std::string strBitmap;
    std::string strIni;
};

class CPanelSkin {
public:
    static constexpr int SECTION_COUNT = 55;
    // The sections in the order they are read and cut.
    static constexpr const char* const (&SECTIONS)[SECTION_COUNT] = PANEL_SKIN_SECTIONS;

    // The piece number of a section (its place in SECTIONS); -1 for none.
    static int SectionIndex(const char* name);

    // The folders looked in, in order: the current directory, then the
    // program's own folder.
    static std::vector<std::string> DefaultFolders();
    // The files of a folder: "lumbrik.bmp" and ".\Lumbrik.ini" for the
    // current directory ("." or empty), folder/lumbrik.bmp and
    // folder/Lumbrik.ini otherwise.
    static tagPANELSKINFILES FilesIn(const std::string& folder);

    // A "pos" value: four decimal numbers separated by commas (blanks around
    // a number allowed, at most 11 characters each, within an int; anything
    // after the fourth is ignored). False for anything else.
    static bool ParsePos(const char* text, win::RECT& rect);

    // Loads the first folder's usable pair and cuts its 55 pieces into the
    // strip. A pair is usable when its INI file exists, its picture loads and
    // every section but the unused "sliderback1" places a non-empty piece
    // inside the picture; a pair that fails that is passed over with one line
    // on standard error naming the file. False, with the strip empty, when no
    // folder has a usable pair.
    static bool Load(const std::vector<std::string>& folders, CPanelImageStrip& strip,
                     tagPANELSKINFILES* pUsed = nullptr);
};
