#pragma once

// Vinchar, the skin library: every operation the programs call, under its
// own name and argument order. One skin description holds two sets of items
// (1: main windows, texts, login; 0: pages and popups), a table of entries
// (what a section item opens), a text table and the shared pictures of the
// control kinds. The file format is described in FORMAT.md beside this file.
//
// Windows handles became Qt types: a picture is a const QImage*, a device
// context a QPainter*, a window a QWidget*. Pointers handed out (pictures,
// rectangles, texts) stay valid until Vinchar_UnloadSkin, also across a later
// LoadSkin. Reads may come from any thread; drawing and window calls belong
// to the GUI thread.

#include "WinTypes.h"

class QImage;
class QPainter;
class QWidget;

// The operations' fixed numbers (ordinals); Vinchar_OrdinalName turns one
// back into its name.
enum EVincharOrdinal {
    VINCHAR_LOADSKIN = 1,
    VINCHAR_DRAWITEM = 5,
    VINCHAR_DRAWITEMLABEL = 6,
    VINCHAR_HASITEMFONT = 8,
    VINCHAR_GETITEMRECT = 9,
    VINCHAR_REDRAWITEM = 13,
    VINCHAR_PLACEWINDOW = 14,
    VINCHAR_GETITEMCOLORS = 16,
    VINCHAR_HASITEM = 19,
    VINCHAR_INITSKIN = 32,
    VINCHAR_COPYTEXT = 33,
    VINCHAR_LOADSKINAUX = 34,
    VINCHAR_GETITEMFONT = 39,
    VINCHAR_ISSTANDARDLAYOUT = 41,
    VINCHAR_ISPROGRAMITEM = 42,
    VINCHAR_GETPAGEKIND = 43,
    VINCHAR_GETPROGRAMCOMMAND = 44,
    VINCHAR_ISPROGRAMITEMEX = 45,
    VINCHAR_GETLAYOUTKIND = 46,
    VINCHAR_GETPROGRAMCOMMANDEX = 47,
    VINCHAR_ISITEMENABLED = 48,
    VINCHAR_GETITEM = 49,
    VINCHAR_GETCOMMONBITMAP = 50,
    VINCHAR_GETCOMMONIMAGERECT = 51,
    VINCHAR_GETBITMAP = 52,
    VINCHAR_GETITEMIMAGERECT = 53,
    VINCHAR_GETTEXT = 54,
    VINCHAR_GETITEMVALUE = 55,
    VINCHAR_GETITEMVALUECOUNT = 56,
    VINCHAR_ISFRAMEDLAYOUT = 57,
    VINCHAR_DRAWBACKGROUND = 58,
};
// The operation's name for its number ("Vinchar_LoadSkin" for 1), or null.
const char* Vinchar_OrdinalName(int ordinal);

// Skin sets.
inline constexpr int VINCHAR_SET_PAGES = 0;
inline constexpr int VINCHAR_SET_MAIN = 1;

// Control kinds of the shared pictures.
inline constexpr int SKINKIND_PUSH = 0;
inline constexpr int SKINKIND_CHECK = 1;
inline constexpr int SKINKIND_RADIO = 2;
inline constexpr int SKINKIND_SLIDER = 4;
inline constexpr int SKINKIND_LIST = 5;
inline constexpr int SKINKIND_COMBO = 6;
inline constexpr int SKINKIND_SPIN = 7;
inline constexpr int SKINKIND_PANEL = 11;
inline constexpr int SKINKIND_TIMETABLE = 12;
inline constexpr int SKINKIND_TAB = 13;

// The item id of the single-page entry (LoadSkin with a single-purpose skin).
inline constexpr int VINCHAR_SINGLE_ITEM = -1;

// 1: parses the description, which holds both sets, and makes it the skin. A
// non-null picture replaces the picture of `set` (relative names are taken
// from the description's folder). Returns 1, or 0 when the file is missing,
// unreadable or malformed; the skin is then unloaded.
int Vinchar_LoadSkin(const char* ini, const char* picture, int set);
// 32: loads every picture (both sets and all control kinds). A non-null ini
// is loaded first. Returns 0 when no skin or no picture was loaded, or a
// picture failed.
int Vinchar_InitSkin(const char* ini, int set);
// Ours: forgets the skin and frees everything handed out. For tests and exit.
void Vinchar_UnloadSkin();

// 41: 1 for a main-window skin, 0 for a single-purpose one; 1 with no skin,
// so that a failed load is reported.
int Vinchar_IsStandardLayout();
// 57: 0, or the framed layout's start section.
int Vinchar_IsFramedLayout();

// 49: the item's entry number (its item value), or 0. Id -1 gives the
// single-page entry. Section buttons 2002..2007 and 2011 of set 1 give their
// section numbers 1..7, so section numbers work wherever item values do.
int Vinchar_GetItem(int id, int set);
// 48, 43, 42, 44: about an entry (item value). GetProgramCommand copies the
// command into a buffer of MAX_PATH (260) bytes, cut to 259, and returns
// non-zero when there was one.
int Vinchar_IsItemEnabled(int item);
int Vinchar_GetPageKind(int item);
int Vinchar_IsProgramItem(int item);
int Vinchar_GetProgramCommand(int item, char* command);
// 45, 47, 46: the same through an item id (-1: the single-page entry).
int Vinchar_IsProgramItemEx(int id, int set);
int Vinchar_GetProgramCommandEx(int id, char* command, int set);
int Vinchar_GetLayoutKind(int id, int set);

// 19, 9: whether the item is defined; its rectangle (all zeros when missing;
// returns 1 when found).
int Vinchar_HasItem(int id, int set);
int Vinchar_GetItemRect(int id, win::RECT* rect, int set);
// 14: puts the window at the item's rectangle: screen coordinates for a
// top-level window, parent coordinates for a child. Returns 1 when placed.
int Vinchar_PlaceWindow(int id, QWidget* window, int set);

// 52, 53: the set's picture, or null before InitSkin; an item's state
// rectangle in it (state 1 normal face or background, 0 pressed), or null.
const QImage* Vinchar_GetBitmap(int set);
const win::RECT* Vinchar_GetItemImageRect(int id, int state, int set);
// 50, 51: the picture of a control kind, and its 1-based part rectangles.
const QImage* Vinchar_GetCommonBitmap(int kind);
const win::RECT* Vinchar_GetCommonImageRect(int kind, int part);

// 16: text and back colour (defaults black and white); either may be null.
// Returns 1 when the item exists.
int Vinchar_GetItemColors(int id, win::COLORREF* text, win::COLORREF* back, int set);
// 8, 39: the item's font.
int Vinchar_HasItemFont(int id, int set);
int Vinchar_GetItemFont(int id, win::LOGFONTA* font, int set);
// 56, 55: the item's integers; 0 out of range.
int Vinchar_GetItemValueCount(int id, int set);
int Vinchar_GetItemValue(int id, int index, int set);

// 33: copies the text into the buffer (at most size - 1 bytes, never
// splitting a character, terminated); the bytes copied, 0 when the skin has
// no such text or the buffer is unusable.
int Vinchar_CopyText(int id, char* buffer, int size, int set);

// 34: the second part of loading a set. One description file holds
// everything, so this only confirms the set was loaded: 1, or 0 without a
// skin or for another file than the loaded one.
int Vinchar_LoadSkinAux(const char* ini, int set);

// 54: never null: the text, "" when missing; built-in texts for 577, 578,
// 588, 589, 828 and the settings pages' own messages (767, 1901..1909) when
// the skin cannot give them.
const char* Vinchar_GetText(int id, int set);
// The built-in text of an id, whatever the skin says; null when there is none.
const char* Vinchar_GetBuiltInText(int id);

// 58: item id's state-1 piece 1:1 at the painter's origin.
int Vinchar_DrawBackground(int id, QPainter* painter, int flags, int set);
// 5: the item's state-1 piece; flags 0 at the origin, else at the item's
// rectangle.
int Vinchar_DrawItem(int id, QPainter* painter, int flags, int set);
// 6: at the item's rectangle, its state-1 piece if any, then the text in the
// item's font and colour, centred on one line.
int Vinchar_DrawItemLabel(int id, QPainter* painter, const char* text, int set);
// 13: repaints the item's rectangle of the window.
int Vinchar_RedrawItem(int id, QWidget* window, int flags, int set);
