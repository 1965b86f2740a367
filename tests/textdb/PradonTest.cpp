/*
 * Tests CPradonExt from the bytes up: first the fixed record layouts, then settings written and
 * read back, then generated SQL run on real SQLite and Postgres databases. Settings are kept in
 * files below testsupport::Root(), which is why a second object or another process sees them.
 * Getters that take no device number answer for the device last given to LoadData, so that call
 * comes first. SQL texts are fetched through Buffer, executed on a CAdoConnection, and judged by
 * whether a recordset can then open the table.
 */
#include "TextDbSupport.h"

#include "ChildProcess.h"
#include "PradonExt.h"
#include "TempRoot.h"
#include "textdb/Ado.h"
#include "textdb/Compact.h"
#include "textdb/ConnectionString.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace textdbtest;
namespace fs = std::filesystem;

namespace {

// Calls a getter that fills a buffer and returns the length without the terminator, then trims the
// string to that length: "clerk" returns 5. A getter that returns 0 gives an empty string. A
// negative return would turn into a huge size and make resize throw.
std::string Buffer(const std::function<int(char*, int)>& get, int size = 2048)
{
    std::string buf(size_t(size), '\0');
    const int n = get(buf.data(), size);
    buf.resize(size_t(n));
    return buf;
}

// Reads raw bytes so that before and after can be compared exactly; a file that cannot be opened
// gives an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Builds a table definition. When there are sub-fields the length argument is ignored and stored
// as 0, because the lengths then belong to the sub-fields; nSubCount is kept equal to the size of
// subs.
_tagUSERTABLEINFO Root(const std::string& name, int length, std::vector<std::pair<std::string, int>> subs = {})
{
    _tagUSERTABLEINFO r;
    r.strName = name;
    r.nLength = subs.empty() ? length : 0;
    for (const auto& [n, l] : subs) {
        _tagUSERTABLEINFO s;
        s.strName = n;
        s.nLength = l;
        r.subs.push_back(s);
    }
    r.nSubCount = int(r.subs.size());
    return r;
}

TEST(PradonRecords, UserTableGoldenBytes)
{
    _tagUSERTABLEINFO r = Root("Items", 0, {{"Code", 10}});
    // Four different bytes make the byte order visible: 0x01020304 must appear as 4, 3, 2, 1 at
    // offsets 56 to 59. The name field starts at 4 and takes 50 bytes, which puts the two-byte
    // sub-field count at 54.
    r.nLength = 0x01020304;
    const auto b = pradon::EncodeUserTable(r);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4]), 5), "Items");
    EXPECT_EQ(b[9], 0);
    EXPECT_EQ(b[54], 1);
    EXPECT_EQ(b[55], 0);
    EXPECT_EQ(b[56], 4);
    EXPECT_EQ(b[57], 3);
    EXPECT_EQ(b[58], 2);
    EXPECT_EQ(b[59], 1);
    for (int i = 60; i < 64; ++i)
        EXPECT_EQ(b[size_t(i)], 0) << "the sub-array pointer is never written";
    const auto back = pradon::DecodeUserTable(b);
    EXPECT_EQ(back.strName, "Items");
    EXPECT_EQ(back.nSubCount, 1);
    EXPECT_EQ(back.nLength, 0x01020304);
}

TEST(PradonRecords, NamesAreCutAtTheRecordOnACharacterBoundary)
{
    _tagUSERTABLEINFO r;
    r.strName = std::string(48, 'a') + "ü"; // 50 bytes: the two-byte character does not fit
    // The 50-byte field has room for 49 bytes and a terminator. Cutting at 49 would split the
    // two-byte character, so the cut moves back to 48.
    EXPECT_EQ(pradon::DecodeUserTable(pradon::EncodeUserTable(r)).strName, std::string(48, 'a'));
    _tagITEMSEARCHINFO i;
    i.strItemName = std::string(60, 'n');
    i.strTable = std::string(70, 't');
    const auto back = pradon::DecodeItemSearch(pradon::EncodeItemSearch(i));
    // A 50-byte field keeps 49 characters and a 60-byte field keeps 59.
    EXPECT_EQ(back.strItemName, std::string(49, 'n'));
    EXPECT_EQ(back.strTable, std::string(59, 't'));
}

TEST(PradonRecords, ItemSearchGoldenOffsetsAndRoundTrip)
{
    _tagITEMSEARCHINFO i;
    i.strItemName = "Total";
    i.nSourceKind = 2;
    i.strName1 = "n1";
    i.strName2 = "n2";
    i.strTable = "Items";
    i.strField = "Code";
    i.nChoice = -1;
    i.strText1 = "TOTAL";
    i.strText2 = "EUR";
    i.strExtra = "x";
    i.nFlag = 7;
    i.nSecond = 3;
    i.nLink = -1;
    const auto b = pradon::EncodeItemSearch(i);
    // Compares as a C string, so it also proves that a terminator follows the text at that offset.
    auto at = [&](size_t off, const char* text) { return std::string(reinterpret_cast<const char*>(&b[off])) == text; };
    EXPECT_TRUE(at(0, "Total"));
    EXPECT_EQ(b[50], 2);
    EXPECT_TRUE(at(51, "n1"));
    EXPECT_TRUE(at(101, "n2"));
    EXPECT_TRUE(at(152, "Items"));
    EXPECT_TRUE(at(212, "Code"));
    // -1 is stored in two bytes as FF FF, and the next text starts right behind it at 274.
    EXPECT_EQ(b[272], 0xFF);
    EXPECT_EQ(b[273], 0xFF);
    EXPECT_TRUE(at(274, "TOTAL"));
    EXPECT_TRUE(at(324, "EUR"));
    EXPECT_TRUE(at(374, "x"));
    EXPECT_EQ(b[424], 7);
    EXPECT_EQ(b[428], 3);
    EXPECT_EQ(b[430], 0xFF);
    const auto back = pradon::DecodeItemSearch(b);
    // Encoding the decoded record again and comparing the bytes covers the whole record at once,
    // including fields not checked one by one.
    EXPECT_EQ(pradon::EncodeItemSearch(back), b);
    tagITEMSEARCHREF ref{"Total", 3};
    const auto rb = pradon::EncodeItemSearchRef(ref);
    EXPECT_EQ(rb[100], 3);
    EXPECT_EQ(pradon::DecodeItemSearchRef(rb).strName, "Total");
}

TEST(Pradon, ServerSettingsRoundTripAndThePasswordIsPrivate)
{
    CPradonExt p;
    // The semicolon, both quotes and the trailing space are what a connection string would split
    // on, end a value at or trim, so the password survives only if it is quoted properly.
    const std::string password = "pa;ss'w\"ord ";
    ASSERT_EQ(p.SetUseDatabase(3, 1, 2, "db.example", "Text DB", "clerk", password.c_str()), 1);
    // The getters below take no device number, so device 3 has to be loaded first.
    ASSERT_EQ(p.LoadData(3), 1);
    EXPECT_EQ(p.GetDatabaseType(), 2);
    EXPECT_EQ(Buffer([&](char* b, int n) { return p.GetDatabaseServer(b, n); }, 260), "db.example");
    EXPECT_EQ(Buffer([&](char* b, int n) { return p.GetDatabaseName(b, n); }, 255), "Text DB");
    EXPECT_EQ(Buffer([&](char* b, int n) { return p.GetDatabaseUser(b, n); }, 260), "clerk");
    EXPECT_EQ(Buffer([&](char* b, int n) { return p.GetDatabasePassword(b, n); }, 260), password);
    // The password is in no file but its own, which only the owner reads.
    for (const auto& e : fs::recursive_directory_iterator(testsupport::Root() + "/pradon")) {
        // The search covers the .pw file too, so the password must not stand there as plain text
        // either.
        const std::string text = Slurp(e.path());
        EXPECT_EQ(text.find("pa;ss"), std::string::npos) << e.path();
        if (e.path().extension() == ".pw") {
            struct stat st {};
            ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
            // The mask keeps just the permission bits; 0600 is read and write for the owner and
            // nothing for others.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
    textdb::ConnectionParts parts;
    std::string error;
    // Parsing the string back proves the quoting: the password must return whole, with its special
    // characters and trailing space.
    ASSERT_TRUE(textdb::ParseConnectionString(p.ConnectionString(), parts, error)) << error;
    EXPECT_EQ(textdb::ConnectionValue(parts, "password"), password);
    EXPECT_EQ(textdb::ConnectionValue(parts, "initial catalog"), "Text DB");
    EXPECT_EQ(textdb::ConnectionValue(parts, "persist security info"), "False");
    // Back to none: the password file goes.
    ASSERT_EQ(p.SetUseDatabase(3, 0, 0, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(p.GetDatabaseType(), 0);
    EXPECT_EQ(p.DatabasePassword(), "");
    EXPECT_EQ(p.ConnectionString(), "");
}

TEST(Pradon, BuffersTooSmallGiveNothing)
{
    CPradonExt p;
    ASSERT_EQ(p.SetUseDatabase(1, 1, 2, "host", "name", "user", "pw"), 1);
    p.LoadData(1);
    // Filled with x beforehand, so a terminator in the first place can only have been written by
    // the call. Text that does not fit is dropped whole, not cut, because half a connection string
    // or query would be worse than none.
    char small[8] = "xxxxxxx";
    EXPECT_EQ(p.GetConnectionString(small, sizeof small), 0);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(p.GetCreateQuery(2, small, sizeof small), 0);
}

TEST(Pradon, UserTablesRoundTripAndClear)
{
    CPradonExt p;
    // Covers both shapes: a table with its own length and no sub-fields, and one whose sub-fields
    // carry the lengths.
    const std::vector<_tagUSERTABLEINFO> def{Root("Header", 40), Root("Items", 0, {{"Code", 10}, {"Price", 12}})};
    ASSERT_EQ(p.SetUserTableElements(2, def.data(), int(def.size())), 1);
    EXPECT_EQ(p.GetUseUserTable(2), 1);
    ASSERT_EQ(p.GetUserTableElementsCount(2), 2);
    std::vector<_tagUSERTABLEINFO> back(2);
    ASSERT_EQ(p.GetUserTableElements(2, back.data(), 2), 2);
    EXPECT_EQ(back[0].strName, "Header");
    EXPECT_EQ(back[0].nLength, 40);
    EXPECT_EQ(back[0].nSubCount, 0);
    ASSERT_EQ(back[1].subs.size(), 2u);
    EXPECT_EQ(back[1].nSubCount, 2);
    EXPECT_EQ(back[1].subs[1].strName, "Price");
    EXPECT_EQ(back[1].subs[1].nLength, 12);
    EXPECT_EQ(Buffer([&](char* b, int n) { return p.GetUserTableNames(2, b, n); }, 1024), "Header\nItems");
    EXPECT_EQ(Buffer([&](char* b, int n) { return p.GetUserFieldsByTable(2, "Items", b, n); }, 1024), "Code\nPrice");
    // A table without sub-fields lists its own name as its single field, while an unknown table
    // gives an empty list.
    EXPECT_EQ(Buffer([&](char* b, int n) { return p.GetUserFieldsByTable(2, "Header", b, n); }, 1024), "Header");
    EXPECT_EQ(Buffer([&](char* b, int n) { return p.GetUserFieldsByTable(2, "None", b, n); }, 1024), "");
    // A name holding the list separator is refused and changes nothing.
    const auto bad = Root("Bad\nName", 5);
    // Names are returned joined by newlines, so a newline inside a name would read back as two
    // tables. The earlier two definitions must still be there after the refusal.
    EXPECT_EQ(p.SetUserTableElements(2, &bad, 1), 0);
    EXPECT_EQ(p.GetUserTableElementsCount(2), 2);
    // A null pointer with count 0 is the way to clear the tables; the use flag goes to 0 and the
    // drop script becomes empty.
    ASSERT_EQ(p.SetUserTableElements(2, nullptr, 0), 1);
    EXPECT_EQ(p.GetUseUserTable(2), 0);
    EXPECT_EQ(Buffer([&](char* b, int n) { return p.GetUserDropQueryEx(2, b, n); }), "");
}

TEST(Pradon, ItemSearchRoundTripAndEmptyListClears)
{
    CPradonExt p;
    std::vector<_tagITEMSEARCHINFO> entries(3);
    for (int i = 0; i < 3; ++i) {
        entries[size_t(i)].strItemName = "Item " + std::to_string(i);
        // Gives links of -1, 0 and 1, so a negative value goes through storage as well.
        entries[size_t(i)].nLink = int16_t(i - 1);
    }
    ASSERT_EQ(p.SetItemSearchElement(4, entries.data(), 3), 1);
    ASSERT_EQ(p.GetItemSearchElementsCount(4), 3);
    _tagITEMSEARCHINFO e;
    ASSERT_EQ(p.GetItemSearchElementByIndex(4, 2, &e), 1);
    EXPECT_EQ(e.strItemName, "Item 2");
    EXPECT_EQ(e.nLink, 1);
    // Valid indexes run from 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(p.GetItemSearchElementByIndex(4, 3, &e), 0);
    ASSERT_EQ(p.SetItemSearchElement(4, nullptr, 0), 1);
    EXPECT_EQ(p.GetItemSearchElementsCount(4), 0);
}

TEST(Pradon, XmlParserFile)
{
    CPradonExt p;
    EXPECT_EQ(p.GetUseXmlParser(5), 0);
    // The path is stored as text; the test creates no such file, so setting it does not depend on
    // the file being there.
    ASSERT_EQ(p.SetXmlParserFile(5, "/some/where/parse.xsl"), 1);
    EXPECT_EQ(p.GetUseXmlParser(5), 1);
    EXPECT_EQ(Buffer([&](char* b, int n) { return p.GetXmlParserFile(5, b, n); }, 260), "/some/where/parse.xsl");
    testsupport::WriteFile("ok.xsl",
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"/>");
    testsupport::WriteFile("bad.xsl", "<not closed");
    // Validation needs well-formed XML: the minimal empty stylesheet passes, while the unclosed
    // tag and the empty path give 0.
    EXPECT_EQ(p.ValidateXslt((testsupport::Root() + "/ok.xsl").c_str()), 1);
    EXPECT_EQ(p.ValidateXslt((testsupport::Root() + "/bad.xsl").c_str()), 0);
    EXPECT_EQ(p.ValidateXslt(""), 0);
    // An empty path switches the parser off again.
    ASSERT_EQ(p.SetXmlParserFile(5, ""), 1);
    EXPECT_EQ(p.GetUseXmlParser(5), 0);
}

// Runs as a process of its own and writes both settings for device 7. The printed line tells the
// parent that they are stored, and it is flushed so that it does not linger in the output buffer.
TEST_CHILD_MAIN(PradonSetInChild)
{
    CPradonExt p;
    const auto def = Root("FromChild", 9);
    const int ok = p.SetUserTableElements(7, &def, 1) && p.SetUseDatabase(7, 1, 3, "srv", "db", "u", "secret");
    std::printf("%s\n", ok ? "SET" : "FAILED");
    std::fflush(stdout);
    return 0;
}

TEST(Pradon, TwoProcessesSeeEachOthersSets)
{
    CPradonExt mine;
    // Loaded before the child writes and not loaded again, so the later getters pass only if the
    // object notices changes made by another process.
    mine.LoadData(7);
    EXPECT_EQ(mine.GetUseUserTable(7), 0);
    auto child = testsupport::StartChild("PradonSetInChild");
    // Waiting for this line sets the order: the parent does not read until the child has stored
    // its settings.
    ASSERT_EQ(testsupport::ReadChildLine(*child), "SET");
    child->waitForFinished(10000);
    EXPECT_EQ(mine.GetUseUserTable(7), 1);
    EXPECT_EQ(mine.UserTableNames(7), std::vector<std::string>{"FromChild"});
    EXPECT_EQ(mine.GetDatabaseType(), 3);
    EXPECT_EQ(mine.DatabasePassword(), "secret");
}

TEST(Pradon, CreateAccessDatabaseAsksBeforeReplacing)
{
    CPradonExt p;
    const std::string folder = testsupport::Root() + "/db";
    fs::create_directories(folder);
    ASSERT_EQ(p.SetUseDatabase(1, 1, 1, folder.c_str(), nullptr, nullptr, nullptr), 1);
    std::vector<std::string> asked;
    bool answer = false;
    // The asker captures answer by reference, so setting it to true further down changes the reply
    // without installing a new asker.
    p.SetAsker([&](const std::string& q) {
        asked.push_back(q);
        return answer;
    });
    const char* question = "A database already exist. Are you sure to create a database newly?";
    ASSERT_EQ(p.CreateDatabase(1, 1, question), 1);
    EXPECT_TRUE(asked.empty());
    // DatabaseName and ConnectionString refer to the loaded device, hence the load before they are
    // used.
    p.LoadData(1);
    const std::string file = p.DatabaseName();
    EXPECT_EQ(file, folder + "/" + CPradonExt::AccessFileName(1));
    EXPECT_EQ(textdb::GetJetEngineType(file.c_str()), 2) << "created in WAL mode";
    // Something inside, then No: the file stays as it was.
    {
        // The connection closes at the end of this block, before the file is read, so the
        // comparison is not disturbed by changes still pending in it.
        textdb::CAdoConnection c;
        ASSERT_TRUE(c.Connect(p.ConnectionString().c_str()));
        ASSERT_TRUE(c.Execute("CREATE TABLE keep (a int);"));
    }
    const std::string before = Slurp(file);
    EXPECT_EQ(p.CreateDatabase(1, 1, question), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], question);
    EXPECT_EQ(Slurp(file), before);
    answer = true;
    EXPECT_EQ(p.CreateDatabase(1, 1, question), 1);
    textdb::CAdoConnection c;
    ASSERT_TRUE(c.Connect(p.ConnectionString().c_str()));
    textdb::CAdoRecordset rs;
    EXPECT_FALSE(rs.Open(&c, "keep")) << "Yes replaced the file with an empty one";
    // A relative folder creates nothing.
    ASSERT_EQ(p.SetUseDatabase(2, 1, 1, "relative/folder", nullptr, nullptr, nullptr), 1);
    // A relative folder fails without creating anything below the working directory.
    EXPECT_EQ(p.CreateDatabase(2, 1, question), 0);
    EXPECT_FALSE(fs::exists("relative"));
}

// Names that would change a statement pasted into SQL.
const std::vector<std::string> kHostile{"My]Table", "quo\"te", "it's", "se;mi", "two words", "MiXeD", "Grüße"};

// The parameter is the database kind: 1 runs on a SQLite file, 2 and 3 on a Postgres server.
class PradonSql : public ::testing::TestWithParam<int> {};

TEST_P(PradonSql, GeneratedSqlRunsWithHostileNames)
{
    const int kind = GetParam();
    std::string connection;
    // Declared outside the branch so that it lasts for the whole test, and ahead of conn so that
    // it is destroyed after that connection has closed.
    std::unique_ptr<ScopedPgDatabase> db;
    if (kind == 1) {
        const std::string path = testsupport::Root() + "/t.mdb";
        ASSERT_TRUE(MakeSqliteFile(path));
        connection = SqliteConnectionString(path);
    } else {
        testsupport::PgServer server;
        ASSERT_TRUE(Server(server));
        // The false reserves just the name; the database is created by the generated query below,
        // run from a connection to master.
        db = std::make_unique<ScopedPgDatabase>(server, UniqueDatabaseName("]\"'; X"), false);
        textdb::CAdoConnection master;
        ASSERT_TRUE(master.Connect(PgConnectionString(server, "master").c_str()));
        CPradonExt p;
        const std::string create = Buffer([&](char* b, int n) { return p.GetCreateDatabaseQuery(kind, db->Name().c_str(), b, n); });
        ASSERT_TRUE(master.Execute(create.c_str())) << create << ": " << master.LastError().description;
        textdb::CAdoRecordset rs;
        // The name goes in as a parameter and not as text, so its quotes need no escaping here; a
        // row in the result means the database exists.
        ASSERT_TRUE(rs.OpenQuery(&master, pradon::CSqlDialect::ForKind(kind).DatabaseExistsQuery(), {db->Name()}));
        EXPECT_EQ(rs.IsEOF(), 0);
        connection = db->ConnectionString();
    }
    textdb::CAdoConnection conn;
    ASSERT_TRUE(conn.Connect(connection.c_str()));
    CPradonExt p;
    const std::string createCapture = Buffer([&](char* b, int n) { return p.GetCreateQuery(kind, b, n); });
    ASSERT_TRUE(conn.Execute(createCapture.c_str())) << conn.LastError().description;
    textdb::CAdoRecordset rs;
    EXPECT_TRUE(rs.Open(&conn, CPradonExt::kCaptureTable));
    // Closes the recordset so that the table is not still open when the drop runs.
    rs.Close();
    ASSERT_TRUE(conn.Execute(Buffer([&](char* b, int n) { return p.GetDropQuery(kind, b, n); }).c_str()));
    EXPECT_FALSE(rs.Open(&conn, CPradonExt::kCaptureTable));

    std::vector<_tagUSERTABLEINFO> def;
    for (const auto& n : kHostile)
        def.push_back(Root(n, 0, {{n + "_f", 20}, {"x]\"'", 4000}}));
    // A table without sub-fields takes the other path through the generator, where its one column
    // is named after the table.
    def.push_back(Root("text]root", 30));
    const int dev = 1;
    // Here the stored kind matters, as it selects the SQL dialect for the device. The remaining
    // values are placeholders, because the script runs on conn, which is already open.
    p.SetUseDatabase(dev, 1, kind, kind == 1 ? "/tmp" : "s", "d", "u", "p");
    const std::string script = Buffer(
        [&](char* b, int n) { return p.GetUserCreateQueryTest(dev, def.data(), int(def.size()), b, n); }, 8192);
    // An empty script would mean refused definitions or a buffer too small, and running it would
    // prove nothing.
    ASSERT_FALSE(script.empty());
    // Splits the script at newlines to check that a statement ends on each line, which would fail
    // if a name or clause broke one up.
    for (const auto& line : [&] {
             std::vector<std::string> lines;
             std::stringstream ss(script);
             for (std::string l; std::getline(ss, l);)
                 lines.push_back(l);
             return lines;
         }())
        EXPECT_EQ(line.back(), ';') << line;
    ASSERT_TRUE(conn.Execute(script.c_str())) << conn.LastError().description;
    for (const auto& n : kHostile)
        EXPECT_TRUE(rs.Open(&conn, n.c_str())) << n;
    // The create script was built from def directly, but the drop query takes just the device
    // number and works from stored tables, so they have to be saved first.
    ASSERT_EQ(p.SetUserTableElements(dev, def.data(), int(def.size())), 1);
    const std::string drop = Buffer([&](char* b, int n) { return p.GetUserDropQueryEx(dev, b, n); }, 8192);
    ASSERT_TRUE(conn.Execute(drop.c_str())) << conn.LastError().description;
    for (const auto& n : kHostile)
        EXPECT_FALSE(rs.Open(&conn, n.c_str())) << n;
}

INSTANTIATE_TEST_SUITE_P(Kinds, PradonSql, ::testing::Values(1, 2, 3));

TEST(PradonSqlText, LengthsAndNamesOutsideTheRulesGiveNoScript)
{
    const auto dialect = pradon::CSqlDialect::ForKind(1);
    // Lengths run from 1 to 4000: 0, 4001 and -5 fall outside. One bad definition gives an empty
    // script, not a shortened one.
    EXPECT_EQ(dialect.UserCreateScript({Root("t", 0)}), "");
    EXPECT_EQ(dialect.UserCreateScript({Root("t", 4001)}), "");
    EXPECT_EQ(dialect.UserCreateScript({Root("t", -5)}), "");
    EXPECT_EQ(dialect.UserCreateScript({Root("", 5)}), "");
    EXPECT_EQ(dialect.UserCreateScript({Root("a\nb", 5)}), "");
    // A length of 0 is fine for a table with sub-fields, so it is the sub-field's own 0 that is
    // refused here.
    EXPECT_EQ(dialect.UserCreateScript({Root("t", 0, {{"f", 0}})}), "");
    // Both limits are accepted. The transaction column comes first, statements are separated by a
    // newline, and none follows the last.
    EXPECT_EQ(dialect.UserCreateScript({Root("t", 1), Root("u", 4000)}),
        "CREATE TABLE \"t\" (\"TransactionNo\" INTEGER, \"t\" VARCHAR(1));\n"
        "CREATE TABLE \"u\" (\"TransactionNo\" INTEGER, \"u\" VARCHAR(4000));");
    const pradon::CSqlDialect tsql(pradon::CSqlDialect::Engine::TSql);
    // Just the closing bracket is doubled, since it alone would end the name: My]T becomes
    // [My]]T]. The double-quoted form does the same with its quote, so a"b becomes "a""b".
    EXPECT_EQ(tsql.QuoteIdent("My]T"), "[My]]T]");
    EXPECT_EQ(dialect.QuoteIdent("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(tsql.DatabaseExistsQuery(), "SELECT name FROM master.dbo.sysdatabases WHERE name = ?");
}

} // namespace
