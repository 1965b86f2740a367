#pragma once

// The smart search client's rules that need no window: the start time, the
// search areas and their rubber band, the POS field list and conditions, the
// rows of the result list and the stepping through them.

#include "NetRecords.h"
#include "WinTypes.h"

#include <array>
#include <string>
#include <vector>

// ---- Sizes ----------------------------------------------------------------
inline constexpr int EVENT_PICTURE_BYTES = 1244160; // 720 x 576 x 3
inline constexpr int EVENT_AREA_TABLE = 100;
inline constexpr int EVENT_AREAS_SENT = 7;
inline constexpr int EVENT_FIELD_TABLE = 1000;
inline constexpr std::size_t EVENT_TOKEN_LIMIT = 255;
inline constexpr std::size_t EVENT_CONDITION_LIMIT = 255; // bytes, without the terminating zero
inline constexpr std::size_t EVENT_HIT_TEXT_LIMIT = 1023;
inline constexpr std::size_t EVENT_POSITION_LIMIT = 255;
// A value edit holds at most this many bytes, so that three conditions of
// the longest form ("2,999,v,v" each, and the slashes) always fit.
inline constexpr std::size_t EVENT_VALUE_LIMIT = 38;

// ---- Private window messages ------------------------------------------------
inline constexpr win::UINT WM_EVENT_TEXT_SEARCH = win::WM_USER + 5000;
inline constexpr win::UINT WM_EVENT_POS_FIELDS = win::WM_USER + 5001;
inline constexpr win::UINT WM_EVENT_MOTION_SEARCH = win::WM_USER + 5002;
inline constexpr win::UINT WM_AREA_BEGIN = win::WM_USER + 5004;
inline constexpr win::UINT WM_AREA_END = win::WM_USER + 5005;
inline constexpr win::UINT WM_AREA_DRAG = win::WM_USER + 5006;
inline constexpr win::UINT WM_AREA_CLEAR = win::WM_USER + 5007;
inline constexpr win::UINT WM_AREA_REDRAW = win::WM_USER + 5008;

// ---- Start time ----------------------------------------------------------
// Fourteen digits at fixed positions (year, month, day, hour, minute,
// second); a year outside 2001..2999 (an empty or non-numeric text too)
// gives 2006-12-01 11:58:00. Day of week and millisecond are 0.
win::SYSTEMTIME ParseStartTime(const std::string& text);

// "%02d:%04d-%02d-%02d %02d:%02d:%02d:%03d" of camera + 1 and the time.
std::string PictureCaption(int camera, const win::SYSTEMTIME& time);

// ---- Areas ------------------------------------------------------------------
struct tagSEARCHAREA {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The motion request's 32 ints: the first min(count, 7) areas as
// y1/4, x1/4, x2/4, y2/4 (truncated toward zero), the rest zero. The number
// of ints used goes to *pUsed.
std::array<int, 32> EncodeAreas(const tagSEARCHAREA* areas, int count, int* pUsed);

// The rubber band of a drag: what one qualifying mouse move erases and draws.
struct tagRUBBERSTEP {
    bool bErase = false; // the rectangle of the previous move, drawn again
    tagSEARCHAREA erase;
    bool bDraw = false;
    tagSEARCHAREA draw;
};
// Applies a move to the entry being dragged; the counter grows for each
// qualifying move (to the right of and below the start).
tagRUBBERSTEP RubberBandMove(tagSEARCHAREA& entry, int& counter, int x, int y);

// ---- POS fields ------------------------------------------------------------
struct tagFIELDLIST {
    int nCount = 0;                 // fields counted (empty names too)
    std::array<int, EVENT_FIELD_TABLE> kinds{}; // -1 where the kind was not told
    std::vector<std::string> names; // what the three condition lists show after the first two items
    bool bCleared = false;          // an 'X' emptied the lists completely
};
// "<kind><name>," entries; characters after the last ',' are ignored. More
// than EVENT_FIELD_TABLE fields, and tokens longer than EVENT_TOKEN_LIMIT,
// are cut to the room there is.
tagFIELDLIST ParseFieldList(const char* data, int length);

// The condition of one row: item 0 none, 1 full text, 2.. field item - 2.
// The kind is that field's (ignored for items 0 and 1).
std::string FormatCondition(int item, int kind, const std::string& first, const std::string& second);
// "%s/%s/%s/", cut to EVENT_CONDITION_LIMIT bytes.
std::string JoinConditions(const std::string& c1, const std::string& c2, const std::string& c3);
// A value that the condition grammar cannot carry ('/' or ',').
bool IsUnsafeConditionValue(const std::string& value);
// Cuts a text to at most `limit` bytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& text, std::size_t limit);

// ---- Rows ------------------------------------------------------------------
// "%04d-%02d-%02d %02d:%02d:%02d %03d".
std::string RowTimeText(const tagFRAME_TIME& time);
// Column 1 read back at fixed positions (year 1-4, month 6-7, day 9-10, hour
// 12-13, minute 15-16, second 18-19, millisecond 21-23).
tagFRAME_TIME ParseRowTime(const std::string& text);
// The day of the week (0 Sunday) of a date of the proleptic Gregorian calendar.
int WeekdayOf(int year, int month, int day);
// The nineteen-digit key of a POS move: year, month, weekday, day, hour,
// minute, second, millisecond.
std::string PosTimeKey(const tagFRAME_TIME& time);
// A hit's frame time counts when its year lies in 2001..2999.
bool IsHitYear(int year);

// ---- Stepping ----------------------------------------------------------------
enum { STEP_NONE = 0, STEP_BACKWARD = 2, STEP_FORWARD = 3 };
// The row a step of `skip + 1` rows in the mode leads to from current, or -1
// when there is none (forward: below count; backward: row 0 and above).
int StepTarget(int mode, int current, int skip, int count);
