/*
 * Converts between the values a search works with and their text or integer forms, and computes
 * rubber band and row steps. Nothing is kept between calls; a drag's progress lives in the area
 * and counter its caller passes in. Field kinds read by ParseFieldList select the form
 * FormatCondition writes, and JoinConditions chains the results into one request text. RowTimeText
 * and ParseRowTime share one fixed layout, so a change to either needs the same change in the
 * other.
 */
#include "EventSearchLogic.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Digits(const std::string& text, std::size_t from, std::size_t count)
{
    // substr throws when its start lies past the end, so a text that is too short reads as 0
    // instead.
    if (from >= text.size())
        return 0;
    return std::atoi(text.substr(from, count).c_str());
}

} // namespace

win::SYSTEMTIME ParseStartTime(const std::string& text)
{
    win::SYSTEMTIME t{};
    t.wYear = static_cast<win::WORD>(Digits(text, 0, 4));
    const int year = Digits(text, 0, 4);
    // The year alone decides whether the text or the fallback time is used.
    if (year < 2001 || year > 2999) {
        t = {};
        t.wYear = 2006;
        t.wMonth = 12;
        t.wDay = 1;
        t.wHour = 11;
        t.wMinute = 58;
        return t;
    }
    t.wMonth = static_cast<win::WORD>(Digits(text, 4, 2));
    t.wDay = static_cast<win::WORD>(Digits(text, 6, 2));
    t.wHour = static_cast<win::WORD>(Digits(text, 8, 2));
    t.wMinute = static_cast<win::WORD>(Digits(text, 10, 2));
    t.wSecond = static_cast<win::WORD>(Digits(text, 12, 2));
    return t;
}

std::string PictureCaption(int camera, const win::SYSTEMTIME& t)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%02d:%04d-%02d-%02d %02d:%02d:%02d:%03d", camera + 1, t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
}

std::array<int, 32> EncodeAreas(const tagSEARCHAREA* areas, int count, int* pUsed)
{
    std::array<int, 32> out{};
    const int n = std::max(0, std::min(count, EVENT_AREAS_SENT));
    for (int i = 0; i < n; ++i) {
        // The order is y1, x1, x2, y2: an area from (40, 80) to (120, 200) becomes 20, 10, 30, 50.
        // Seven areas fill 28 of the 32 ints.
        out[4 * i] = areas[i].y1 / 4;
        out[4 * i + 1] = areas[i].x1 / 4;
        out[4 * i + 2] = areas[i].x2 / 4;
        out[4 * i + 3] = areas[i].y2 / 4;
    }
    if (pUsed)
        *pUsed = 4 * n;
    return out;
}

// With a counter starting at 0, the first two qualifying moves only count, the third draws, and
// from the fourth on each move erases the previous rectangle before drawing the new one.
tagRUBBERSTEP RubberBandMove(tagSEARCHAREA& e, int& counter, int x, int y)
{
    tagRUBBERSTEP step;
    if (x <= e.x1 || y <= e.y1)
        return step;
    if (counter > 2) {
        step.bErase = true;
        // Copied before the corner is overwritten below, because erasing needs the rectangle
        // exactly as it was last drawn.
        step.erase = e;
    }
    if (counter > 1) {
        e.x2 = x;
        e.y2 = y;
        step.bDraw = true;
        step.draw = {e.x1, e.y1, x, y};
    }
    ++counter;
    return step;
}

// "0Ab,2Cd," gives two fields with kinds 0 and 2 and names "Ab" and "Cd". An entry with no name
// still takes a field number but adds nothing to names.
tagFIELDLIST ParseFieldList(const char* data, int length)
{
    tagFIELDLIST list;
    list.kinds.fill(-1);
    if (!data || length <= 0)
        return list;
    std::string token;
    for (int i = 0; i < length; ++i) {
        const char c = data[i];
        if (c != ',') {
            if (token.size() < EVENT_TOKEN_LIMIT)
                token += c;
            continue;
        }
        const char kind = token.empty() ? '\0' : token[0];
        // Tested before the full-table check, so an 'X' clears the names even when no field fits
        // any more. nCount keeps the number of fields read before it.
        if (kind == 'X') {
            if (list.nCount < EVENT_FIELD_TABLE)
                list.kinds[static_cast<std::size_t>(list.nCount)] = 0;
            list.names.clear();
            list.bCleared = true;
            return list;
        }
        if (list.nCount >= EVENT_FIELD_TABLE) {
            // The table is full: later fields have nowhere to go.
            token.clear();
            continue;
        }
        if (kind >= '0' && kind <= '2')
            list.kinds[static_cast<std::size_t>(list.nCount)] = kind - '0';
        const std::string name = token.empty() ? std::string() : token.substr(1);
        if (!name.empty())
            list.names.push_back(name);
        ++list.nCount;
        token.clear();
    }
    return list;
}

std::string FormatCondition(int item, int kind, const std::string& first, const std::string& second)
{
    char text[EVENT_CONDITION_LIMIT + 1];
    if (item == 1) {
        std::snprintf(text, sizeof(text), "1,%s", first.c_str());
    } else if (item >= 2) {
        // Item 3 is field 1, so kind 2 with values a and b gives "2,1,a,b". A kind of -1 gives an
        // empty condition.
        const int field = item - 2;
        if (kind == 0)
            std::snprintf(text, sizeof(text), "2,%d", field);
        else if (kind == 1)
            std::snprintf(text, sizeof(text), "2,%d,%s", field, first.c_str());
        else if (kind == 2)
            std::snprintf(text, sizeof(text), "2,%d,%s,%s", field, first.c_str(), second.c_str());
        else
            text[0] = '\0';
    } else {
        text[0] = '\0';
    }
    return CutUtf8(text, EVENT_CONDITION_LIMIT);
}

std::string JoinConditions(const std::string& c1, const std::string& c2, const std::string& c3)
{
    // Empty conditions keep their slash, so each keeps its place: "1,a" alone gives "1,a///". The
    // longest form takes 83 bytes with 38-byte values, so three with slashes need 252 of the 255.
    return CutUtf8(c1 + "/" + c2 + "/" + c3 + "/", EVENT_CONDITION_LIMIT);
}

bool IsUnsafeConditionValue(const std::string& value)
{
    return value.find_first_of("/,") != std::string::npos;
}

std::string CutUtf8(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    // Step back over continuation bytes so no character is split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string RowTimeText(const tagFRAME_TIME& t)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d %03d", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliSecond);
    return text;
}

tagFRAME_TIME ParseRowTime(const std::string& s)
{
    tagFRAME_TIME t{};
    t.wYear = static_cast<win::WORD>(Digits(s, 0, 4));
    t.wMonth = static_cast<win::WORD>(Digits(s, 5, 2));
    t.wDay = static_cast<win::WORD>(Digits(s, 8, 2));
    t.wHour = static_cast<win::WORD>(Digits(s, 11, 2));
    t.wMinute = static_cast<win::WORD>(Digits(s, 14, 2));
    t.wSecond = static_cast<win::WORD>(Digits(s, 17, 2));
    t.wMilliSecond = static_cast<win::WORD>(Digits(s, 20, 3));
    return t;
}

int WeekdayOf(int year, int month, int day)
{
    // Sakamoto's rule.
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 1 || month > 12)
        return 0;
    // January and February count with the year before, so a leap day takes effect only from March.
    // 2024-03-01 sums to 2518, which leaves 5, a Friday.
    if (month < 3)
        year -= 1;
    const int w = (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
    return w < 0 ? w + 7 : w;
}

std::string PosTimeKey(const tagFRAME_TIME& t)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d%02d%03d", t.wYear, t.wMonth,
                  WeekdayOf(t.wYear, t.wMonth, t.wDay), t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliSecond);
    return text;
}

bool IsHitYear(int year)
{
    return year >= 2001 && year <= 2999;
}

int StepTarget(int mode, int current, int skip, int count)
{
    const int k = skip + 1;
    if (mode == STEP_FORWARD)
        return current + k < count ? current + k : -1;
    // The count test keeps an empty list from yielding a row. With skip 2, row 5 of 8 steps back
    // to 2, while forward would reach 8 and gives -1.
    if (mode == STEP_BACKWARD)
        return current - k >= 0 && count > 0 ? current - k : -1;
    return -1;
}
