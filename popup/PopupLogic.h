#pragma once

// The pop-up player's rules that need no window: the target time, pacing,
// the time buttons, the skin description and the layout of the window.

#include "NetRecords.h"
#include "WinTypes.h"

#include <array>
#include <functional>
#include <string>

inline constexpr int POPUP_PICTURE_BYTES = 1632960;
inline constexpr std::size_t POPUP_TEXT_LIMIT = 255;
inline constexpr int POPUP_MIN_WIDTH = 400;
inline constexpr int POPUP_MIN_HEIGHT = 380;
inline constexpr int POPUP_SURFACE_SIZE = 2048;
inline constexpr win::UINT WM_POPUP_REFRESH = win::WM_USER + 1000;
inline constexpr win::UINT POPUP_TIMER_CLOSE = 2000;
// The longest self-close time whose milliseconds still fit a 32-bit int.
inline constexpr int POPUP_MAX_MINUTES = 35791;

struct tagTARGETTIME {
    int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0, nMilli = 0;
    bool bMilli = false; // the text had exactly 17 characters
    bool IsValidYear() const { return nYear >= 2001 && nYear <= 9999; }
};

// Fixed positions: year 1-4, month 5-6, day 7-8, hour 9-10, minute 11-12,
// second 13-14, and the millisecond 15-17 only for a text of 17 characters.
tagTARGETTIME ParseTargetTime(const std::string& text);
// Today's date (UTC) at 00:00:00, for an invalid target.
tagTARGETTIME TodayAtMidnightUtc();

// The wait before showing a picture: |frame - target| in ms (1000 when the
// frame's year is 0), less one; 1000 above 1000, none below 1.
int PacingWaitMs(const tagFRAME_TIME& frame, const tagTARGETTIME& target);

// The time buttons: one step up or down with wrap-around.
int WrapStep(int value, int delta, int modulo);

// "Search %d : ..." and "Live %d : ..." captions, and the status texts of
// the codes that have one (empty otherwise).
std::string SearchCaption(int camera, const tagFRAME_TIME& t);
std::string LiveCaption(int camera, const tagFRAME_TIME& t);
std::string StatusText(int code);

// The two debugger lines.
std::string StartDebugLine(const std::string& address, int port, const std::string& user, const std::string& time,
                           int camera);
std::string TargetDebugLine(const tagTARGETTIME& t);

// ---- Skin ------------------------------------------------------------------
enum EButtonKind { BUTTON_PLAIN = 2, BUTTON_LATCH = 3, BUTTON_PRESS = 4 };

struct tagPOPUPBUTTONDEF {
    const char* pszSection;
    int nId;
    EButtonKind kind;
};
inline constexpr int POPUP_BUTTONS = 10;
// In the order the skin is read.
extern const std::array<tagPOPUPBUTTONDEF, POPUP_BUTTONS> kPopupButtons;
enum {
    ID_BACK_PLAY = 1002, ID_PLAY = 1003, ID_STOP = 1004, ID_HOUR_UP = 1015, ID_EXIT = 1016, ID_HOUR_DOWN = 1021,
    ID_MIN_UP = 1022, ID_MIN_DOWN = 1023, ID_SEC_UP = 1024, ID_SEC_DOWN = 1025
};

struct tagBUTTONSKIN {
    win::RECT dest{};   // POS_DEST: rectangle of the normal face in the bitmap
    win::POINT hot{};   // POS_DSRC: corner of the highlighted face
    int Width() const { return dest.right - dest.left; }
    int Height() const { return dest.bottom - dest.top; }
};

// "x1,y1,x2,y2" as sscanf("%d,%d,%d,%d") reads it; what is missing stays 0.
// A rectangle that does not lie inside the bitmap (or is turned over) gives
// an empty button.
win::RECT ParseSkinRect(const std::string& text);
tagBUTTONSKIN CheckButtonSkin(const tagBUTTONSKIN& skin, int bitmapWidth, int bitmapHeight);

// The buttons of kPopupButtons as the skin description places them;
// value(section, key) gives POS_DEST or POS_DSRC ("0,0,0,0" when the section
// lacks it). A button whose faces do not lie inside the bitmap (the window's
// face) is empty; one that the description names but places outside gets one
// line on standard error naming it and `source`.
using SkinValueFn = std::function<std::string(const char* section, const char* key)>;
std::array<tagBUTTONSKIN, POPUP_BUTTONS> ReadButtonSkins(const SkinValueFn& value, int bitmapWidth,
                                                         int bitmapHeight, const std::string& source);

// The face a button shows: true for the highlighted one.
bool ShowsHighlight(EButtonKind kind, bool hover, bool latched);

// ---- Layout ------------------------------------------------------------------
win::RECT PictureRect(int width, int height);
// Where button i of kPopupButtons goes at client height h.
win::POINT ButtonPosition(int index, const std::array<tagBUTTONSKIN, POPUP_BUTTONS>& skins, int height);
