/*
 * Works out the pop-up player's values without a window or a connection. The command line's text
 * becomes a target time, and that time set against a frame's time becomes a wait. ReadButtonSkins
 * passes each button's text through ParseSkinRect and CheckButtonSkin, and ButtonPosition turns
 * the result into a place in the window. The skins and kPopupButtons share one index, so their
 * order has to match.
 */
#include "PopupLogic.h"

#include "NetCodes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// The positions count as well as the ids: ButtonPosition reaches the hour, minute and second up
// buttons as entries 3, 5 and 7, so moving a row means changing those numbers too.
const std::array<tagPOPUPBUTTONDEF, POPUP_BUTTONS> kPopupButtons = {{
    {"ID_BACK_PLAY", ID_BACK_PLAY, BUTTON_LATCH},
    {"ID_PLAY", ID_PLAY, BUTTON_LATCH},
    {"ID_STOP", ID_STOP, BUTTON_PLAIN},
    {"ID_HOUR_UP", ID_HOUR_UP, BUTTON_PRESS},
    {"ID_HOUR_DOWN", ID_HOUR_DOWN, BUTTON_PRESS},
    {"ID_MIN_UP", ID_MIN_UP, BUTTON_PRESS},
    {"ID_MIN_DOWN", ID_MIN_DOWN, BUTTON_PRESS},
    {"ID_SEC_UP", ID_SEC_UP, BUTTON_PRESS},
    {"ID_SEC_DOWN", ID_SEC_DOWN, BUTTON_PRESS},
    {"ID_EXIT", ID_EXIT, BUTTON_PLAIN},
}};

namespace {

int Digits(const std::string& text, std::size_t from, std::size_t count)
{
    // substr throws for a start beyond the end, so a field the text does not reach is 0. A field
    // cut short is read from what is there: "2024031" gives month 3 and day 1.
    if (from >= text.size())
        return 0;
    return std::atoi(text.substr(from, count).c_str());
}

// Days since 1970-01-01. The year is taken to start in March, which puts the leap day last and
// counts January and February with the year before. For 1970-01-01: era 4, yoe 369, doy 306, doe
// 135080, and 584388 + 135080 - 719468 is 0.
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

long long MsOf(int y, int mo, int d, int h, int mi, int s, int ms)
{
    const long long days = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    return ((days * 24 + h) * 60 + mi) * 60 * 1000LL + s * 1000LL + ms;
}

} // namespace

tagTARGETTIME ParseTargetTime(const std::string& text)
{
    tagTARGETTIME t;
    t.nYear = Digits(text, 0, 4);
    t.nMonth = Digits(text, 4, 2);
    t.nDay = Digits(text, 6, 2);
    t.nHour = Digits(text, 8, 2);
    t.nMinute = Digits(text, 10, 2);
    t.nSecond = Digits(text, 12, 2);
    if (text.size() == 17) {
        t.nMilli = Digits(text, 14, 3);
        t.bMilli = true;
    }
    return t;
}

tagTARGETTIME TodayAtMidnightUtc()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    tagTARGETTIME t;
    t.nYear = utc.tm_year + 1900;
    t.nMonth = utc.tm_mon + 1;
    t.nDay = utc.tm_mday;
    return t;
}

int PacingWaitMs(const tagFRAME_TIME& f, const tagTARGETTIME& t)
{
    long long delta = 1000;
    if (f.wYear != 0) {
        // A month or day of 0 counts as 1, because the day formula needs a real date.
        const long long frame = MsOf(f.wYear, f.wMonth ? f.wMonth : 1, f.wDay ? f.wDay : 1, f.wHour, f.wMinute,
                                     f.wSecond, f.wMilliSecond);
        const long long target = MsOf(t.nYear, t.nMonth ? t.nMonth : 1, t.nDay ? t.nDay : 1, t.nHour, t.nMinute,
                                      t.nSecond, t.nMilli);
        delta = std::llabs(frame - target);
    }
    // A frame 40 ms from the target waits 39 ms, an equal one gives -1 and so no wait, and a frame
    // without a year waits 999 ms.
    const long long d = delta - 1;
    if (d > 1000)
        return 1000;
    if (d >= 1)
        return static_cast<int>(d);
    return 0;
}

int WrapStep(int value, int delta, int modulo)
{
    // The remainder keeps the sign of the dividend, hence the second modulo: 0 - 1 in 24 gives -1,
    // then 23.
    return ((value + delta) % modulo + modulo) % modulo;
}

std::string SearchCaption(int camera, const tagFRAME_TIME& t)
{
    char text[96];
    std::snprintf(text, sizeof(text), "Search %d : %04d-%02d-%02d %02d:%02d:%02d %03d", camera + 1, t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliSecond);
    return text;
}

std::string LiveCaption(int camera, const tagFRAME_TIME& t)
{
    char text[96];
    std::snprintf(text, sizeof(text), "Live %d : %04d-%02d-%02d %02d:%02d:%02d", camera + 1, t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond);
    return text;
}

std::string StatusText(int code)
{
    // A std::string must not be built from a null pointer, so a code without a word becomes empty
    // text.
    const char* word = GetStatusWord(code);
    return word ? word : "";
}

std::string StartDebugLine(const std::string& address, int port, const std::string& user, const std::string& time,
                           int camera)
{
    return "SheelExecuteEx " + address + " " + std::to_string(port) + " " + user + " " + time + " "
        + std::to_string(camera) + "\n";
}

std::string TargetDebugLine(const tagTARGETTIME& t)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%04d.%02d.%02d => %02d:%02d:%02d.%03d\n", t.nYear, t.nMonth, t.nDay, t.nHour,
                  t.nMinute, t.nSecond, t.nMilli);
    return text;
}

win::RECT ParseSkinRect(const std::string& text)
{
    int v[4] = {0, 0, 0, 0};
    // Reading stops at the first field that does not match: "10,20,x" gives 10, 20, 0, 0.
    std::sscanf(text.c_str(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]);
    return {v[0], v[1], v[2], v[3]};
}

tagBUTTONSKIN CheckButtonSkin(const tagBUTTONSKIN& skin, int bitmapWidth, int bitmapHeight)
{
    // Wide arithmetic: the numbers come from a file and may be anything.
    const win::RECT& d = skin.dest;
    const long long w = static_cast<long long>(d.right) - d.left;
    const long long h = static_cast<long long>(d.bottom) - d.top;
    // The highlighted face takes its size from the normal one, so its corner plus w and h must fit
    // too. In a bitmap 400 wide, a face 40 wide fits at hot.x 360 but not at 361.
    const bool inside = d.left >= 0 && d.top >= 0 && w > 0 && h > 0 && d.right <= bitmapWidth
        && d.bottom <= bitmapHeight && skin.hot.x >= 0 && skin.hot.y >= 0 && skin.hot.x + w <= bitmapWidth
        && skin.hot.y + h <= bitmapHeight;
    if (inside)
        return skin;
    return {};
}

std::array<tagBUTTONSKIN, POPUP_BUTTONS> ReadButtonSkins(const SkinValueFn& value, int bitmapWidth,
                                                         int bitmapHeight, const std::string& source)
{
    std::array<tagBUTTONSKIN, POPUP_BUTTONS> skins{};
    for (int i = 0; i < POPUP_BUTTONS; ++i) {
        const char* section = kPopupButtons[static_cast<std::size_t>(i)].pszSection;
        const std::string dest = value(section, "POS_DEST");
        const std::string src = value(section, "POS_DSRC");
        tagBUTTONSKIN skin;
        skin.dest = ParseSkinRect(dest);
        const win::RECT hot = ParseSkinRect(src);
        skin.hot = {hot.left, hot.top};
        const tagBUTTONSKIN checked = CheckButtonSkin(skin, bitmapWidth, bitmapHeight);
        // Two all-zero values are what a missing section gives, so such a button stays empty
        // without a message.
        const bool named = dest != "0,0,0,0" || src != "0,0,0,0";
        if (named && checked.Width() == 0)
            std::fprintf(stderr,
                         "nestrel: %s places [%s] outside its %dx%d picture (POS_DEST=%s POS_DSRC=%s); not used\n",
                         source.c_str(), section, bitmapWidth, bitmapHeight, dest.c_str(), src.c_str());
        skins[static_cast<std::size_t>(i)] = checked;
    }
    return skins;
}

bool ShowsHighlight(EButtonKind kind, bool hover, bool latched)
{
    if (kind == BUTTON_LATCH)
        return hover || latched;
    return hover;
}

win::RECT PictureRect(int w, int h)
{
    // A 400 by 380 window gives 10, 12, 390, 296; the 72 keeps the picture above the buttons.
    return {w / 40, h / 30, w - w / 40, h - h / 30 - 72};
}

win::POINT ButtonPosition(int index, const std::array<tagBUTTONSKIN, POPUP_BUTTONS>& skins, int h)
{
    const tagBUTTONSKIN& skin = skins[static_cast<std::size_t>(index)];
    const int id = kPopupButtons[static_cast<std::size_t>(index)].nId;
    int y = h - 72;
    auto offsetBelow = [&](int upIndex) {
        // A down button keeps the distance below its up button that the two have in the bitmap.
        // With tops 312 and 324 and h 380, it goes to 308 + 12 = 320.
        return h - 72 + (skin.dest.top - skins[static_cast<std::size_t>(upIndex)].dest.top);
    };
    switch (id) {
    case ID_HOUR_DOWN: y = offsetBelow(3); break;
    case ID_MIN_DOWN: y = offsetBelow(5); break;
    case ID_SEC_DOWN: y = offsetBelow(7); break;
    case ID_EXIT: y = h - 36; break;
    default: break;
    }
    return {skin.dest.left, y};
}
