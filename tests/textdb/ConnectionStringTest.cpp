/*
 * Checks the text side of connecting, without a database: reading a connection string into keys
 * and values, quoting values so that they read back, and wording error codes and reports. Tables
 * of cases drive the parser and the code meanings, and a round trip ties the quoting to the
 * parser. The last test swaps the shared report sink and puts it back.
 */
#include "textdb/Ado.h"
#include "textdb/ConnectionString.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace textdb;

namespace {

// When ok is false, key and value are not looked at; the test then asks only for an error text.
struct ParseCase {
    const char* text;
    bool ok;
    const char* key;
    const char* value;
};

// Turns "A;B=1" into refused_A_B_1. The cast matters because isalnum is undefined for negative
// char values.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    std::string text = c.text;
    for (char& ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    *os << (c.ok ? "ok_" : "refused_") << text;
}

class ConnectionStringParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConnectionStringParse, ReadsOrRefuses)
{
    const ParseCase& c = GetParam();
    ConnectionParts parts;
    std::string error;
    EXPECT_EQ(ParseConnectionString(c.text, parts, error), c.ok) << c.text << " -> " << error;
    if (c.ok)
        EXPECT_EQ(ConnectionValue(parts, c.key), c.value) << c.text;
    else
        EXPECT_FALSE(error.empty());
}

// Keys match in any case, and blanks around keys and unquoted values are dropped. A doubled quote
// inside a quoted value stands for one, and the later of two equal keys wins. Empty pieces between
// semicolons are skipped, but a string with no pair at all is refused, as is text after a closing
// quote.
INSTANTIATE_TEST_SUITE_P(Table, ConnectionStringParse,
    ::testing::Values(ParseCase{"Provider=SQLOLEDB.1;Data Source=db", true, "data source", "db"},
        ParseCase{"  PROVIDER = Microsoft.Jet.OLEDB.4.0 ; data SOURCE = a b ", true, "Data Source", "a b"},
        ParseCase{"Password=\"a;b\"", true, "password", "a;b"},
        ParseCase{"Password='it''s'", true, "password", "it's"},
        ParseCase{"Password=\"say \"\"hi\"\"\";User ID=u", true, "password", "say \"hi\""},
        ParseCase{"Password=\"  padded  \"", true, "password", "  padded  "},
        ParseCase{"User ID=first;USER ID=second", true, "user id", "second"},
        ParseCase{"A=1;;;B=2;", true, "b", "2"},
        ParseCase{"Empty=;B=2", true, "empty", ""},
        ParseCase{"", false, "", ""},
        ParseCase{"  ;  ; ", false, "", ""},
        ParseCase{"Provider", false, "", ""},
        ParseCase{"=value", false, "", ""},
        ParseCase{"Password=\"open", false, "", ""},
        ParseCase{"Password=\"a\"b;", false, "", ""},
        ParseCase{"A;B=1", false, "", ""}));

TEST(ConnectionStringQuote, QuotesOnlyWhatNeedsIt)
{
    EXPECT_EQ(QuoteConnectionValue("plain"), "plain");
    EXPECT_EQ(QuoteConnectionValue(""), "");
    EXPECT_EQ(QuoteConnectionValue("a;b"), "\"a;b\"");
    // Single quotes go around a value that holds double ones, so nothing inside needs doubling.
    EXPECT_EQ(QuoteConnectionValue("say \"hi\""), "'say \"hi\"'");
    EXPECT_EQ(QuoteConnectionValue("it's"), "\"it's\"");
    // With both kinds inside, double quotes go around the value and the inner double quote is
    // doubled.
    EXPECT_EQ(QuoteConnectionValue("both ' and \""), "\"both ' and \"\"\"");
    // Without quotes the parser would drop the leading blank.
    EXPECT_EQ(QuoteConnectionValue(" lead"), "\" lead\"");
}

TEST(ConnectionStringQuote, EveryValueReadsBackAsWritten)
{
    const std::vector<std::string> values{"plain", "a;b", "'", "\"", "''\"\";;", " both ", "x=y", "ümlaut ;'\"",
        "Password=evil;Provider=other", "tab\tinside"};
    for (const auto& v : values) {
        // The value is followed by another pair, so one that ran past its end would spoil the next
        // key too.
        const std::string text = "Provider=X;" + ConnectionPair("Password", v) + ";" + ConnectionPair("User ID", v);
        ConnectionParts parts;
        std::string error;
        ASSERT_TRUE(ParseConnectionString(text, parts, error)) << text << ": " << error;
        EXPECT_EQ(ConnectionValue(parts, "password"), v);
        EXPECT_EQ(ConnectionValue(parts, "user id"), v);
        EXPECT_EQ(ConnectionValue(parts, "provider"), "X") << "a value must not add or change a key";
        // Provider, Password and User ID; a value such as "Password=evil;Provider=other" must not
        // add a fourth.
        EXPECT_EQ(parts.size(), 3u);
    }
}

struct MeaningCase {
    uint32_t code;
    const char* meaning;
};

void PrintTo(const MeaningCase& c, std::ostream* os) { *os << std::hex << c.code; }

class ComErrorMeaningTable : public ::testing::TestWithParam<MeaningCase> {};

TEST_P(ComErrorMeaningTable, Meaning)
{
    EXPECT_EQ(ComErrorMeaning(GetParam().code), GetParam().meaning);
}

// Codes from 0x80040201 to 0x8004FFFF count up from 0x80040200, so the last gives 0xFFFF - 0x200 =
// 65023. Codes with a text of their own, such as 0x80040E14, lie in that range too and must be
// matched first.
INSTANTIATE_TEST_SUITE_P(Table, ComErrorMeaningTable,
    ::testing::Values(MeaningCase{0x80040E14, "One or more errors occurred during processing of command."},
        MeaningCase{0x80040200, "Unknown error 0x80040200"}, MeaningCase{0x80040201, "IDispatch error #1"},
        MeaningCase{0x8004FFFF, "IDispatch error #65023"}, MeaningCase{0x80050201, "Unknown error 0x80050201"},
        MeaningCase{0x12345678, "Unknown error 0x12345678"},
        MeaningCase{0x800A0E7A, "Provider cannot be found. It may not be properly installed."},
        MeaningCase{0x80004005, "Unspecified error"}));

TEST(ComErrorReport, TextLineByLine)
{
    ComError e{0x80040E14, "SQLite", "no such table: x"};
    // The code is printed in small hex digits without 0x, and the text ends with a newline.
    EXPECT_EQ(FormatComError(e),
        "Error\n\tCode = 80040e14\n\tCode meaning = One or more errors occurred during processing of command.\n"
        "\tSource = SQLite\n\tDescription = no such table: x\n");
}

TEST(ComErrorReport, ShownOnlyWhenAsked)
{
    std::vector<std::string> shown;
    auto old = SetComErrorSink([&](const std::string& t) { shown.push_back(t); });
    ShowComError({kErrStatement, "SQLite", "quiet"}, false);
    ShowComError({kErrConnect, "SQLite", "loud"}, true);
    // Comes before the ASSERT, which would leave the test on failure. The sink refers to the local
    // vector shown and must not outlive it.
    SetComErrorSink(old);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("loud"), std::string::npos);
}

} // namespace
