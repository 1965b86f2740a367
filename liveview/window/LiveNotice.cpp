/*
 * Turns event records into the two texts the window shows, and holds the stepping rules of the
 * activity bar, the beep counter and the sound-mode mapping. FormatLiveNotice also rewrites the
 * record it is given, so a caller that stores the record has to format it first. The bar and the
 * counter keep state between calls and rely on being called at a steady pace.
 */
#include "window/LiveNotice.h"

#include <QDateTime>
#include <QLocale>

#include <cstdio>

namespace {

// The result is cut at 1023 bytes. Strings must be passed as c_str(), since the arguments go
// straight to a C format.
std::string Printf(const char* format, auto... args)
{
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// Record fields are fixed arrays that a peer may leave unterminated.
template <std::size_t N>
std::string Field(const char (&field)[N])
{
    std::size_t n = 0;
    while (n < N && field[n])
        ++n;
    return std::string(field, n);
}

} // namespace

std::string FormatNoticeTime(const win::SYSTEMTIME& t)
{
    const QDateTime when(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond));
    const QLocale locale;
    // Only the part of the long time before its first space is kept, which drops what follows,
    // such as a time zone name.
    return (locale.toString(when.date(), QLocale::ShortFormat) + u' ' +
            locale.toString(when.time(), QLocale::LongFormat).section(u' ', 0, 0))
        .toStdString();
}

tagLIVENOTICE FormatLiveNotice(EventRecord& record, const std::string& time, SkinTextFunction skinText)
{
    int bit = -1;
    if (record.index == -2) {
        bit = record.mask;
        // Bit number 5 becomes mask 32, and a number outside 0..31 an empty mask. The shift is
        // unsigned so that bit 31 is well defined.
        record.mask = bit >= 0 && bit < 32 ? static_cast<std::int32_t>(1u << bit) : 0;
    } else {
        const auto mask = static_cast<std::uint32_t>(record.mask);
        // The lowest set bit names the camera: mask 12 gives bit 2, shown as [3]. An empty mask
        // leaves bit at -1.
        for (int b = 0; b < 32; ++b)
            if (mask & (1u << b)) {
                bit = b;
                break;
            }
    }
    const std::string site = Field(record.siteName);
    const std::string text = Field(record.text);
    const char* t = time.c_str();
    tagLIVENOTICE notice;
    notice.bShow = true;
    notice.bRestore = record.kind != EVENT_KIND_STATUS;
    switch (record.kind) {
    case EVENT_KIND_STATUS:
        notice.strLine = Printf("%s [%s]", text.c_str(), site.c_str());
        notice.strTip = Printf("%s [%s] (%s)", text.c_str(), site.c_str(), t);
        break;
    case EVENT_KIND_CAMERA: {
        // No camera to name: the default notice has bShow false, so nothing is shown.
        if (bit < 0)
            return {};
        const std::string name = skinText(8);
        notice.strLine = Printf("%s[%d] %s", site.c_str(), bit + 1, name.c_str());
        notice.strTip = Printf("%s[%d] %s (%s)", site.c_str(), bit + 1, name.c_str(), t);
        break;
    }
    case EVENT_KIND_INPUT: {
        const std::string name = skinText(9);
        if (record.index == -2) {
            notice.strLine = Printf("%s[%d] %s", site.c_str(), bit + 1, name.c_str());
            notice.strTip = Printf("%s[%d] %s (%s)", site.c_str(), bit + 1, name.c_str(), t);
        } else {
            notice.strLine = Printf("%s %s[%d]", site.c_str(), name.c_str(), record.index + 1);
            notice.strTip = Printf("%s %s[%d] (%s)", site.c_str(), name.c_str(), record.index + 1, t);
        }
        break;
    }
    default: {
        const std::string name = skinText(88);
        notice.strLine = Printf("%s %s[%d] %s", site.c_str(), name.c_str(), record.index + 1, text.c_str());
        notice.strTip = Printf("%s %s[%d] %s (%s)", site.c_str(), name.c_str(), record.index + 1, text.c_str(), t);
        break;
    }
    }
    return notice;
}

int CActivityBar::Interval(long long d)
{
    if (d > 10)
        return 2;
    if (d >= 6)
        return 5;
    if (d >= 4)
        return 7;
    if (d == 3)
        return 9;
    if (d == 2)
        return 11;
    return 20;
}

// A delta of up to 20 frames has to gather Interval(d) ticks before the bar moves: with d held at
// 3, the ninth call moves it. A larger delta moves it at once. A count of 0 puts the bar out.
void CActivityBar::Step(long long n)
{
    const long long d = n - m_llLast;
    if (n == 0) {
        m_nLit = -1;
    } else {
        if (d <= 20) {
            ++m_nTicks;
            if (m_nTicks < Interval(d))
                return; // the last-step count stays, so the delta keeps growing
            m_nTicks = 0;
        }
        if (m_nDirection > 0) {
            // The bar rests one step at cell 9 or 0 as it turns. From -1 either direction leads to
            // 0.
            if (++m_nLit > 9) {
                m_nLit = 9;
                m_nDirection = -1;
            }
        } else if (--m_nLit < 0) {
            m_nLit = 0;
            m_nDirection = 1;
        }
    }
    m_llLast = n;
}

bool CBeepCounter::Tick(bool muted)
{
    if (m_nOwed <= 0)
        return false;
    // A muted second still uses up its beep, so no backlog sounds after unmuting.
    --m_nOwed;
    return !muted;
}

int EngineSoundMode(int windowMode)
{
    switch (windowMode) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return 0;
    }
}
