// The smart search client's pure rules: the shared command line, the start
// time, areas and the rubber band, the POS field list and conditions, rows,
// time keys and stepping.

#include "EventSearchLogic.h"
#include "cmdline/ClientCommandLine.h"

#include <gtest/gtest.h>

namespace {

// A value runs to the next blank or slash, and an option letter counts in either case: /T and /R
// in the second row work like /t and /r. Options not given leave an empty string or 0.
TEST(ClientCommandLine, Table)
{
    struct {
        const char* line;
        const char* user;
        const char* password;
        const char* address;
        const char* time;
        int camera;
        int port;
    } cases[] = {
        {"/r10.0.0.1 /h77 /p3005 /aop /bpw /c3 /t20061201102030", "op", "pw", "10.0.0.1", "20061201102030", 3, 3005},
        {"/T20061201102030 /R1.2.3.4", "", "", "1.2.3.4", "20061201102030", 0, 0},
        // An unknown letter and its value are skipped; the address after it is read.
        {"/x something /r5.6.7.8", "", "", "5.6.7.8", "", 0, 0},
        // No blanks between options.
        {"/aA/bB/c2/p9", "A", "B", "", "", 2, 9},
        {"", "", "", "", "", 0, 0},
        // A number longer than 9 characters is cut, its rest skipped to the next '/'.
        {"/p1234567890123 /aU", "U", "", "", "", 0, 123456789},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const tagCLIENTCOMMANDLINE v = ParseClientCommandLine(c.line);
        EXPECT_EQ(v.strUser, c.user);
        EXPECT_EQ(v.strPassword, c.password);
        EXPECT_EQ(v.strAddress, c.address);
        EXPECT_EQ(v.strTime, c.time);
        EXPECT_EQ(v.nCamera, c.camera);
        EXPECT_EQ(v.nPort, c.port);
    }
}

TEST(ClientCommandLine, LongTextIsCutAt254AndTheRestSkipped)
{
    const std::string longUser(300, 'u');
    // Of the 300 letters 254 are kept; the other 46 and the word tail are passed over up to the
    // next slash, so /bpw is still read as an option.
    const tagCLIENTCOMMANDLINE v = ParseClientCommandLine("/a" + longUser + " tail /bpw");
    EXPECT_EQ(v.strUser, std::string(254, 'u'));
    EXPECT_EQ(v.strPassword, "pw");
}

TEST(ClientCommandLine, DefaultsStayForOptionsNotGiven)
{
    // The second argument is the starting state: a field keeps its value from there until an
    // option in the line replaces it.
    tagCLIENTCOMMANDLINE defaults;
    defaults.strTime = "00000000000000";
    EXPECT_EQ(ParseClientCommandLine("/r1.1.1.1", defaults).strTime, "00000000000000");
    EXPECT_EQ(ParseClientCommandLine("/t20070101000000", defaults).strTime, "20070101000000");
}

// Fourteen digits are read as year, month, day, hour, minute and second, and whatever follows them
// is ignored. Empty or non-numeric text, and the years 2000 and 3000, give the fixed start
// 2006-12-01 11:58:00. The first row equals that fallback, so it is the 2024 row that shows the
// digits being used.
TEST(StartTime, Table)
{
    struct {
        const char* text;
        int y, mo, d, h, mi, s;
    } cases[] = {
        {"20061201115800", 2006, 12, 1, 11, 58, 0},
        {"20240517102030xyz", 2024, 5, 17, 10, 20, 30},
        {"30000101000000", 2006, 12, 1, 11, 58, 0},
        {"20001231235959", 2006, 12, 1, 11, 58, 0},
        {"", 2006, 12, 1, 11, 58, 0},
        {"abcdefghijklmn", 2006, 12, 1, 11, 58, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const win::SYSTEMTIME t = ParseStartTime(c.text);
        EXPECT_EQ(t.wYear, c.y);
        EXPECT_EQ(t.wMonth, c.mo);
        EXPECT_EQ(t.wDay, c.d);
        EXPECT_EQ(t.wHour, c.h);
        EXPECT_EQ(t.wMinute, c.mi);
        EXPECT_EQ(t.wSecond, c.s);
        // Both dates in the table are Fridays, so a computed weekday would be 5 here; the field
        // stays 0 and must not be relied on.
        EXPECT_EQ(t.wDayOfWeek, 0);
        EXPECT_EQ(t.wMilliseconds, 0);
    }
}

TEST(Caption, PictureCaption)
{
    // The third value is the weekday, the fourth the day. Camera index 0 appears as 01 in the
    // caption.
    win::SYSTEMTIME t{2006, 12, 0, 1, 10, 20, 30, 450};
    EXPECT_EQ(PictureCaption(0, t), "01:2006-12-01 10:20:30:450");
}

TEST(Areas, Encoding)
{
    // Each area becomes four numbers, divided by 4 with the remainder dropped, and its first two
    // values change places: {7, 9, 10, 13} gives 9/4=2, 7/4=1, 10/4=2, 13/4=3. The third area ends
    // before it starts and is passed on without sorting its corners.
    tagSEARCHAREA areas[8] = {{40, 40, 120, 100}, {7, 9, 10, 13}, {100, 80, 20, 10}};
    int used = 0;
    auto out = EncodeAreas(areas, 3, &used);
    EXPECT_EQ(used, 12);
    const int expected[12] = {10, 10, 30, 25, 2, 1, 2, 3, 20, 25, 5, 2};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
    for (int i = 12; i < 32; ++i)
        EXPECT_EQ(out[i], 0);
    // Eight areas: seven are sent.
    out = EncodeAreas(areas, 8, &used);
    // Seven areas of four numbers make 28, although the output has room for 32.
    EXPECT_EQ(used, 28);
    out = EncodeAreas(areas, 0, &used);
    EXPECT_EQ(used, 0);
    for (int v : out)
        EXPECT_EQ(v, 0);
}

TEST(Areas, RubberBandCounter)
{
    // The drag's state lives in this area and the counter, so the same two must be passed for
    // every move; the rectangle to erase at move 4 is the one drawn at move 3.
    tagSEARCHAREA e{10, 10, 0, 0};
    int counter = 0;
    // Moves 1 and 2 only count.
    auto s = RubberBandMove(e, counter, 20, 20);
    EXPECT_FALSE(s.bDraw || s.bErase);
    s = RubberBandMove(e, counter, 21, 21);
    EXPECT_FALSE(s.bDraw || s.bErase);
    // Move 3 draws.
    s = RubberBandMove(e, counter, 30, 30);
    EXPECT_FALSE(s.bErase);
    ASSERT_TRUE(s.bDraw);
    EXPECT_EQ(s.draw.x2, 30);
    // Move 4 erases the last and draws the new one.
    s = RubberBandMove(e, counter, 40, 35);
    ASSERT_TRUE(s.bErase);
    EXPECT_EQ(s.erase.x2, 30);
    EXPECT_EQ(s.erase.y2, 30);
    ASSERT_TRUE(s.bDraw);
    EXPECT_EQ(s.draw.x2, 40);
    EXPECT_EQ(s.draw.y2, 35);
    // Up or left of the start: nothing, and no count.
    const int before = counter;
    // One coordinate is enough to reject a move: 5 is left of the start at 10, even though 50 is
    // below it.
    s = RubberBandMove(e, counter, 5, 50);
    EXPECT_FALSE(s.bDraw || s.bErase);
    EXPECT_EQ(counter, before);
}

TEST(FieldList, Table)
{
    // The first character of each token is its kind and the rest its name.
    auto list = ParseFieldList("1Amount,2Time,", 14);
    EXPECT_EQ(list.names, (std::vector<std::string>{"Amount", "Time"}));
    EXPECT_EQ(list.nCount, 2);
    EXPECT_EQ(list.kinds[0], 1);
    EXPECT_EQ(list.kinds[1], 2);

    // A token counts only once its comma is seen, so the unfinished 2Time is dropped.
    list = ParseFieldList("1Amount,2Time", 13);
    EXPECT_EQ(list.names, (std::vector<std::string>{"Amount"}));

    // A lone character that is no digit empties the result: Amount before it is lost and Time
    // after it is not added.
    list = ParseFieldList("1Amount,X,2Time,", 16);
    EXPECT_TRUE(list.bCleared);
    EXPECT_TRUE(list.names.empty());

    // A kind that is no digit is stored as -1 when a name follows it, and the field is kept.
    list = ParseFieldList("QOdd,1Amount,", 13);
    EXPECT_EQ(list.names, (std::vector<std::string>{"Odd", "Amount"}));
    EXPECT_EQ(list.kinds[0], -1);
    EXPECT_EQ(list.kinds[1], 1);

    // An empty name counts a field but shows nothing: the item shift.
    list = ParseFieldList("0,1Amount,", 10);
    // Here the count and the number of names differ, so a position in the names is not a field
    // number: Amount is the second field but the first name.
    EXPECT_EQ(list.nCount, 2);
    EXPECT_EQ(list.names, (std::vector<std::string>{"Amount"}));

    list = ParseFieldList(nullptr, 10);
    EXPECT_EQ(list.nCount, 0);
}

TEST(FieldList, BoundedTableAndTokens)
{
    std::string many;
    for (int i = 0; i < 1500; ++i)
        many += "1F" + std::to_string(i) + ",";
    const auto list = ParseFieldList(many.data(), static_cast<int>(many.size()));
    EXPECT_EQ(list.nCount, EVENT_FIELD_TABLE);
    EXPECT_EQ(list.names.size(), static_cast<std::size_t>(EVENT_FIELD_TABLE));

    const std::string longToken = "1" + std::string(1000, 'n') + ",";
    const auto one = ParseFieldList(longToken.data(), static_cast<int>(longToken.size()));
    ASSERT_EQ(one.names.size(), 1u);
    // The leading 1 and the kept name together make up EVENT_TOKEN_LIMIT characters.
    EXPECT_EQ(one.names[0].size(), EVENT_TOKEN_LIMIT - 1);
}

TEST(Conditions, Table)
{
    // The first argument picks the form: 0 gives nothing, 1 a text condition, and from 2 up a
    // numeric one on field number minus 2, so 3 writes "2,1". In the numeric form the second
    // argument decides how many values follow: two, one or none, while -1 gives an empty
    // condition.
    EXPECT_EQ(FormatCondition(3, 2, "10", "20"), "2,1,10,20");
    EXPECT_EQ(FormatCondition(2, 1, "5", ""), "2,0,5");
    EXPECT_EQ(FormatCondition(4, 0, "x", "y"), "2,2");
    EXPECT_EQ(FormatCondition(1, -1, "SALE", ""), "1,SALE");
    EXPECT_EQ(FormatCondition(0, -1, "SALE", ""), "");
    EXPECT_EQ(FormatCondition(2, -1, "SALE", ""), "");
    // Each of the three conditions is followed by a slash even when empty, which keeps their
    // positions fixed.
    EXPECT_EQ(JoinConditions("", "1,SALE", ""), "/1,SALE//");
    EXPECT_EQ(JoinConditions("", "", ""), "///");
    // Long values never overflow the condition's room.
    const std::string big(400, 'v');
    EXPECT_LE(JoinConditions(FormatCondition(1, 0, big, ""), big, big).size(), EVENT_CONDITION_LIMIT);
    // Slash and comma separate conditions and their parts, so a value holding either would be
    // split in the wrong place.
    EXPECT_TRUE(IsUnsafeConditionValue("a/b"));
    EXPECT_TRUE(IsUnsafeConditionValue("1,2"));
    EXPECT_FALSE(IsUnsafeConditionValue("SALE 12.50"));
}

TEST(Conditions, CutKeepsCharactersWhole)
{
    const std::string korean = "가나다"; // three bytes each
    // The fourth byte would begin the second character, so only the first three are kept.
    EXPECT_EQ(CutUtf8(korean, 4), "가");
    EXPECT_EQ(CutUtf8(korean, 6), "가나");
    EXPECT_EQ(CutUtf8("abc", 10), "abc");
    // Three conditions of values at the edit's limit always fit.
    const std::string value(EVENT_VALUE_LIMIT, '9');
    // 999 + 2 yields field number 999.
    const std::string c = FormatCondition(999 + 2, 2, value, value);
    // The 3 stands for the slashes; a smaller size would mean something was cut.
    EXPECT_EQ(JoinConditions(c, c, c).size(), 3 * c.size() + 3);
}

// The key puts the two-digit weekday between month and day: 2006 12 05 01, then 10 20 30 450.
TEST(Rows, FormatParseAndKey)
{
    tagFRAME_TIME t{2006, 12, 1, 10, 20, 30, 450};
    const std::string text = RowTimeText(t);
    EXPECT_EQ(text, "2006-12-01 10:20:30 450");
    const tagFRAME_TIME back = ParseRowTime(text);
    EXPECT_EQ(back.wYear, 2006);
    EXPECT_EQ(back.wMonth, 12);
    EXPECT_EQ(back.wDay, 1);
    EXPECT_EQ(back.wHour, 10);
    EXPECT_EQ(back.wMinute, 20);
    EXPECT_EQ(back.wSecond, 30);
    EXPECT_EQ(back.wMilliSecond, 450);
    // Friday: weekday 05.
    EXPECT_EQ(PosTimeKey(t), "2006120501102030450");
    // Weekdays count from Sunday as 0; the second date checks the leap day of a century year.
    EXPECT_EQ(WeekdayOf(2024, 5, 19), 0);
    EXPECT_EQ(WeekdayOf(2000, 2, 29), 2);
    EXPECT_TRUE(IsHitYear(2001));
    EXPECT_FALSE(IsHitYear(0));
    EXPECT_FALSE(IsHitYear(3000));
}

// The target is the row plus or minus skip + 1, or -1 when it leaves the list: 3 + 2 + 1 = 6 lies
// beyond five rows.
TEST(Stepping, Table)
{
    // Five rows, from row 1 with skip 0: 2, 3, 4, then none.
    EXPECT_EQ(StepTarget(STEP_FORWARD, 1, 0, 5), 2);
    EXPECT_EQ(StepTarget(STEP_FORWARD, 3, 0, 5), 4);
    EXPECT_EQ(StepTarget(STEP_FORWARD, 4, 0, 5), -1);
    // Skip 2 from row 0: row 3, then none.
    EXPECT_EQ(StepTarget(STEP_FORWARD, 0, 2, 5), 3);
    EXPECT_EQ(StepTarget(STEP_FORWARD, 3, 2, 5), -1);
    // Backward reaches row 0.
    EXPECT_EQ(StepTarget(STEP_BACKWARD, 1, 0, 5), 0);
    EXPECT_EQ(StepTarget(STEP_BACKWARD, 0, 0, 5), -1);
    EXPECT_EQ(StepTarget(STEP_NONE, 1, 0, 5), -1);
    EXPECT_EQ(StepTarget(STEP_FORWARD, 0, 0, 0), -1);
}

} // namespace
