#include "capture/MonitorFeed.h"

#include <gtest/gtest.h>

namespace {

std::string Filter(const std::string& bytes, unsigned char last = 0)
{
    return CMonitorFeed::FilterLineBreaks(reinterpret_cast<const unsigned char*>(bytes.data()),
                                          static_cast<int>(bytes.size()), last);
}

QString Feed(CMonitorFeed& feed, const std::string& bytes)
{
    return feed.Feed(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}

} // namespace

TEST(MonitorFeedTest, LineBreakRule)
{
    const std::pair<std::string, std::string> cases[] = {
        {"AB\r\nCD", "AB\rCD"},           // two lines
        {"A\r\n\r\nB", "A\rB"},           // CR LF CR LF: one break, no empty line
        {"A\r\rB", "A\r\rB"},             // CR CR: two breaks
        {"A\n\rB", "A\nB"},               // LF CR: one
        {"A\n\nB", "A\n\nB"},
        {"\r\n", "\r"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Filter(in), out) << in;
    // The last byte carries over from the chunk before.
    EXPECT_EQ(Filter("\nX", '\r'), "X");
    EXPECT_EQ(Filter("\rX", '\r'), "\rX");
}

TEST(MonitorFeedTest, TextAcrossChunks)
{
    CMonitorFeed feed;
    EXPECT_EQ(Feed(feed, "TOTAL\r"), QStringLiteral("TOTAL\n"));
    EXPECT_EQ(Feed(feed, "\n12.50"), QStringLiteral("12.50"));
    // A character split between chunks is decoded whole.
    EXPECT_EQ(Feed(feed, "\xC3"), QString());
    EXPECT_EQ(Feed(feed, "\xA9"), QStringLiteral("\u00E9"));
}

TEST(MonitorFeedTest, ControlBytesShowAsMarks)
{
    CMonitorFeed feed;
    const std::string bytes("a\0b\x08\tc\x7F", 7);
    EXPECT_EQ(Feed(feed, bytes), QStringLiteral("a\u2400b\u2408\tc\u2421"));
}

TEST(MonitorFeedTest, LongLinesAreCutOnACharacter)
{
    CMonitorFeed feed;
    const std::string first(CMonitorFeed::kLineMax - 1, 'x');
    QString shown = Feed(feed, first + "\xC3\xA9" + "y");
    // 4095 bytes and "é" fit on the line; "y" starts the next.
    EXPECT_EQ(shown.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\u00E9\ny")));
    shown = Feed(feed, "\n" + std::string(3 * CMonitorFeed::kLineMax, 'z'));
    EXPECT_EQ(shown.count(QLatin1Char('\n')), 3);
}
