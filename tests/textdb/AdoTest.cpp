/*
 * Runs connections and recordsets against real SQLite and PostgreSQL databases and checks what
 * opens, what fails and what gets reported. The tests on the fixture take a connection string from
 * it and run once for each engine, branching only where placeholders, the error source or the
 * matching of upper and lower case differ. The plain tests after them cover the state before
 * Connect, refused strings, and server addresses and names. Where reports matter, a
 * CapturedReports object is declared before the call whose reports it counts.
 */
#include "TextDbSupport.h"

#include "TempRoot.h"
#include "textdb/Ado.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace textdb;
using namespace textdbtest;

namespace {

enum class Kind { SQLite, PostgreSQL };

// One database of either engine, made for the running test.
class AdoEngine : public ::testing::TestWithParam<Kind> {
protected:
    // Both branches end in a connection string, which the bodies take for granted. They may do so
    // because googletest skips the body after a fatal failure in SetUp.
    void SetUp() override
    {
        if (GetParam() == Kind::SQLite) {
            const std::string path = testsupport::Root() + "/text.mdb";
            ASSERT_TRUE(MakeSqliteFile(path));
            m_conn = SqliteConnectionString(path);
        } else {
            testsupport::PgServer server;
            ASSERT_TRUE(Server(server));
            // Kept in the fixture rather than in a local, so the database object outlives SetUp
            // and goes only after the test body and its connections are gone.
            m_db = std::make_unique<ScopedPgDatabase>(server, UniqueDatabaseName());
            ASSERT_TRUE(m_db->Created());
            m_conn = m_db->ConnectionString();
        }
    }
    std::string m_conn;
    // Stays null for SQLite, where the database is just a file.
    std::unique_ptr<ScopedPgDatabase> m_db;
};

// googletest finds this by argument-dependent lookup when it prints the parameter of a test.
void PrintTo(Kind k, std::ostream* os) { *os << (k == Kind::SQLite ? "SQLite" : "PostgreSQL"); }

// Supplies the last part of a test name, as in Both/AdoEngine.TransactionsRollBackDdl/SQLite.
// googletest wants these parts unique and made of letters, digits and underscores.
std::string KindName(const ::testing::TestParamInfo<Kind>& info)
{
    return info.param == Kind::SQLite ? "SQLite" : "PostgreSQL";
}

TEST_P(AdoEngine, ConnectExecuteProbeAndClose)
{
    CapturedReports reports;
    CAdoConnection conn;
    ASSERT_TRUE(conn.Connect(m_conn.c_str()));
    EXPECT_TRUE(conn.IsOpen());
    EXPECT_TRUE(conn.Execute("CREATE TABLE \"Capture\" (\"Line\" varchar(200));"));
    CAdoRecordset rs;
    ASSERT_TRUE(rs.Open(&conn, "Capture", 2, 3, -1));
    // IsEOF has three answers: -1 at the end, 0 on a row and 1 with nothing open. A plain truth
    // test would therefore take a closed recordset for one at its end.
    EXPECT_EQ(rs.IsEOF(), -1) << "an empty table is at its end";
    rs.Close();
    // Both statements go in one Execute call, which has to accept them together on either engine.
    EXPECT_TRUE(conn.Execute("INSERT INTO \"Capture\" VALUES ('one');INSERT INTO \"Capture\" VALUES ('two');"));
    ASSERT_TRUE(rs.Open(&conn, "Capture", 2, 3, -1));
    EXPECT_EQ(rs.IsEOF(), 0);
    rs.Close();
    EXPECT_EQ(rs.IsEOF(), 1) << "nothing open";
    conn.Close();
    EXPECT_FALSE(conn.IsOpen());
    EXPECT_TRUE(reports.texts.empty());
}

TEST_P(AdoEngine, MissingTableAndFailingStatementAreSilentAndLeaveTheConnectionUsable)
{
    CapturedReports reports;
    CAdoConnection conn;
    ASSERT_TRUE(conn.Connect(m_conn.c_str()));
    CAdoRecordset rs;
    EXPECT_FALSE(rs.Open(&conn, "NoSuchTable", 2, 3, -1));
    // The error of a failed Open is read from the recordset, that of a failed Execute further down
    // from the connection.
    EXPECT_EQ(rs.LastError().code, kErrStatement);
    EXPECT_FALSE(conn.Execute("CREATE TABLE broken ("));
    EXPECT_EQ(conn.LastError().code, kErrStatement);
    EXPECT_EQ(conn.LastError().source, GetParam() == Kind::SQLite ? "SQLite" : "PostgreSQL");
    EXPECT_FALSE(conn.LastError().description.empty());
    EXPECT_TRUE(reports.texts.empty()) << "only Connect shows its failure";
    EXPECT_TRUE(conn.IsOpen());
    // No BeginTrans came before the two failures, so PostgreSQL has no aborted transaction in
    // which it would refuse this statement.
    EXPECT_TRUE(conn.Execute("CREATE TABLE fine (a int);"));
    EXPECT_TRUE(rs.Open(&conn, "fine", 2, 3, -1));
}

TEST_P(AdoEngine, SecondConnectReleasesTheFirst)
{
    CAdoConnection conn;
    ASSERT_TRUE(conn.Connect(m_conn.c_str()));
    ASSERT_TRUE(conn.Execute("CREATE TABLE first_one (a int);"));
    ASSERT_TRUE(conn.Connect(m_conn.c_str()));
    EXPECT_TRUE(conn.IsOpen());
    CAdoRecordset rs;
    // The table was made through the first connection and is found through the second, since both
    // strings name the same database.
    EXPECT_TRUE(rs.Open(&conn, "first_one", 2, 3, -1));
    // A failed Connect leaves nothing open either.
    CapturedReports reports;
    EXPECT_FALSE(conn.Connect("Provider=Nothing"));
    // Connect gives up the open connection even when the new string is useless, so a caller cannot
    // fall back on the earlier one.
    EXPECT_FALSE(conn.IsOpen());
    EXPECT_EQ(reports.texts.size(), 1u);
}

TEST_P(AdoEngine, TransactionsRollBackDdl)
{
    CAdoConnection conn;
    ASSERT_TRUE(conn.Connect(m_conn.c_str()));
    ASSERT_TRUE(conn.Execute("CREATE TABLE kept (a int);"));
    ASSERT_TRUE(conn.BeginTrans());
    EXPECT_TRUE(conn.Execute("DROP TABLE kept;"));
    EXPECT_TRUE(conn.Execute("CREATE TABLE added (a int);"));
    // Has to undo both changes, the DROP as well as the CREATE. The second CREATE TABLE added
    // further down succeeds only because the first one is gone.
    ASSERT_TRUE(conn.RollbackTrans());
    CAdoRecordset rs;
    EXPECT_TRUE(rs.Open(&conn, "kept", 2, 3, -1));
    EXPECT_FALSE(rs.Open(&conn, "added", 2, 3, -1));
    ASSERT_TRUE(conn.BeginTrans());
    EXPECT_TRUE(conn.Execute("CREATE TABLE added (a int);"));
    ASSERT_TRUE(conn.CommitTrans());
    EXPECT_TRUE(rs.Open(&conn, "added", 2, 3, -1));
}

TEST_P(AdoEngine, BoundValuesAreNeverSql)
{
    CAdoConnection conn;
    ASSERT_TRUE(conn.Connect(m_conn.c_str()));
    ASSERT_TRUE(conn.Execute("CREATE TABLE names (n varchar(100));"));
    // Pasted between quotes, this value would close the INSERT early and go on to drop the table.
    // Bound to a placeholder it is plain text, and the SELECT must find it unchanged.
    const std::string hostile = "x'); DROP TABLE names; --";
    const std::string insert = GetParam() == Kind::SQLite ? "INSERT INTO names VALUES (?)" : "INSERT INTO names VALUES ($1)";
    CAdoRecordset rs;
    // OpenQuery also runs a statement that yields no rows, and still answers true.
    ASSERT_TRUE(rs.OpenQuery(&conn, insert, {hostile}));
    const std::string select = GetParam() == Kind::SQLite ? "SELECT n FROM names WHERE n = ?" : "SELECT n FROM names WHERE n = $1";
    ASSERT_TRUE(rs.OpenQuery(&conn, select, {hostile}));
    ASSERT_EQ(rs.IsEOF(), 0);
    EXPECT_EQ(rs.GetString(0), hostile);
    // One row matched, so the first step forward already runs off the end and leaves IsEOF at -1.
    EXPECT_FALSE(rs.MoveNext());
    EXPECT_EQ(rs.IsEOF(), -1);
    // SQLite itself reads an unbound placeholder as NULL, which would give an empty result without
    // an error. The test asks for a failure on both engines instead.
    EXPECT_FALSE(rs.OpenQuery(&conn, select, {})) << "a missing value is an error";
}

TEST_P(AdoEngine, HostileTableNamesProbeExactly)
{
    CAdoConnection conn;
    ASSERT_TRUE(conn.Connect(m_conn.c_str()));
    const std::vector<std::string> names{"My]Table", "quote\"d", "it's", "semi;colon", "two words", "MixedCase",
        "Grüße"};
    for (const auto& n : names)
        ASSERT_TRUE(conn.Execute(("CREATE TABLE " + QuoteSqlIdentifier(n) + " (a int);").c_str())) << n;
    CAdoRecordset rs;
    // Open gets the raw names, while CREATE TABLE above needed quoted ones: a caller must not
    // quote a name before handing it to Open.
    for (const auto& n : names)
        EXPECT_TRUE(rs.Open(&conn, n.c_str(), 2, 3, -1)) << n;
    // Left out for SQLite, which ignores the case of ASCII letters in table names and would find
    // MixedCase.
    if (GetParam() == Kind::PostgreSQL) {
        EXPECT_FALSE(rs.Open(&conn, "mixedcase", 2, 3, -1)) << "names are matched as created, not folded";
    }
}

TEST_P(AdoEngine, NamesThatReadAsStatementsAreOnlyNames)
{
    // The user-table editor hands whatever a person typed to Open: a "name"
    // that begins like a statement must reach no table but the one it names.
    CAdoConnection conn;
    ASSERT_TRUE(conn.Connect(m_conn.c_str()));
    ASSERT_TRUE(conn.Execute("CREATE TABLE \"TextCapture\" (\"Line\" varchar(200));"));
    ASSERT_TRUE(conn.Execute("INSERT INTO \"TextCapture\" VALUES ('one');"));
    ASSERT_TRUE(conn.Execute("INSERT INTO \"TextCapture\" VALUES ('two');"));
    // Run as SQL, the entries with DELETE could empty the table, which the count below would show.
    // The last one starts with blanks and small letters, so looking for a capital keyword at the
    // very start would miss it.
    const std::vector<std::string> statements{
        "WITH a AS (SELECT 1) DELETE FROM \"TextCapture\"",
        "SELECT 1; DELETE FROM \"TextCapture\"",
        "VALUES (1)",
        "PRAGMA writable_schema = 1",
        "  select * from \"TextCapture\"",
    };
    CAdoRecordset rs;
    for (const auto& s : statements)
        EXPECT_FALSE(rs.Open(&conn, s.c_str(), 2, 3, -1)) << s << ": no table has that name";
    // OpenQuery does take SQL, so the count goes through it. GetString hands the number back as
    // text.
    ASSERT_TRUE(rs.OpenQuery(&conn, "SELECT count(*) FROM \"TextCapture\"", {}));
    EXPECT_EQ(rs.GetString(0), "2") << "a name ran as a statement";

    // A table that really has such a name opens.
    const std::string odd = "WITH a AS (SELECT 1) SELECT 2";
    ASSERT_TRUE(conn.Execute(("CREATE TABLE " + QuoteSqlIdentifier(odd) + " (a int);").c_str()));
    EXPECT_TRUE(rs.Open(&conn, odd.c_str(), 2, 3, -1));
    EXPECT_EQ(rs.GetColumnCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Both, AdoEngine, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), KindName);

TEST(AdoConnection, BeforeConnectNothingIsOpen)
{
    CAdoConnection conn;
    EXPECT_FALSE(conn.IsOpen());
    // Closing a connection that was never opened must do no harm and leave it closed.
    conn.Close();
    EXPECT_FALSE(conn.IsOpen());
    EXPECT_FALSE(conn.Execute("SELECT 1"));
    EXPECT_EQ(conn.LastError().code, kErrNoConnection);
    CAdoRecordset rs;
    EXPECT_FALSE(rs.Open(&conn, "t", 2, 3, -1));
    EXPECT_EQ(rs.IsEOF(), 1);
}

TEST(AdoConnection, BadStringsShowTheReportAndFail)
{
    // kErrConnect covers text that does not parse as well as a known provider without a data
    // source. kErrProvider is for a string that parses but names an unknown provider.
    struct Case {
        const char* text;
        uint32_t code;
    } cases[] = {{"", kErrConnect}, {"Provider=SQLOLEDB;Password=\"open", kErrConnect},
        {"just text", kErrConnect}, {"Provider=Other.Provider;Data Source=x", kErrProvider},
        {"Provider=Microsoft.Jet.OLEDB.4.0", kErrConnect}};
    for (const auto& c : cases) {
        // Made anew on each turn, so the count of one belongs to this string alone.
        CapturedReports reports;
        CAdoConnection conn;
        EXPECT_FALSE(conn.Connect(c.text)) << c.text;
        EXPECT_EQ(conn.LastError().code, c.code) << c.text;
        ASSERT_EQ(reports.texts.size(), 1u) << c.text;
        // rfind with position 0 can match only at the start, which makes this a test of the
        // prefix.
        EXPECT_EQ(reports.texts[0].rfind("Error\n\tCode = ", 0), 0u);
    }
    CapturedReports reports;
    CAdoConnection conn;
    // A null pointer counts as one more bad string: Connect returns false and shows one report.
    EXPECT_FALSE(conn.Connect(nullptr));
    EXPECT_EQ(reports.texts.size(), 1u);
}

TEST(AdoConnection, MissingSqliteFileIsNotCreated)
{
    CapturedReports reports;
    const std::string path = testsupport::Root() + "/missing.mdb";
    CAdoConnection conn;
    EXPECT_FALSE(conn.Connect(SqliteConnectionString(path).c_str()));
    // By default sqlite3_open creates a file that is missing, so a mistyped path would turn into a
    // new empty database.
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(reports.texts.size(), 1u);
    EXPECT_NE(reports.texts[0].find("Source = SQLite"), std::string::npos);
}

TEST(AdoConnection, FileThatIsNoDatabaseFailsAtConnect)
{
    CapturedReports reports;
    // SQLite does not look at a file's content until it first reads from it, so opening junk
    // succeeds. Connect has to read something to fail here and not at the first statement.
    testsupport::WriteFile("junk.mdb", std::string(4096, 'x'));
    CAdoConnection conn;
    EXPECT_FALSE(conn.Connect(SqliteConnectionString(testsupport::Root() + "/junk.mdb").c_str()));
    EXPECT_EQ(reports.texts.size(), 1u);
}

TEST(AdoConnection, WrongPasswordNeverAppearsInTheReport)
{
    testsupport::PgServer server;
    ASSERT_TRUE(Server(server));
    testsupport::PgServer wrong = server;
    // A semicolon and both kinds of quote also put the password through the quoting of connection
    // strings.
    wrong.password = "Wr0ngSecret;'\"";
    CapturedReports reports;
    CAdoConnection conn;
    EXPECT_FALSE(conn.Connect(PgConnectionString(wrong, "master").c_str()));
    ASSERT_EQ(reports.texts.size(), 1u);
    EXPECT_NE(reports.texts[0].find("Source = PostgreSQL"), std::string::npos);
    // Neither the password that was sent nor the right one may show up in the text.
    EXPECT_EQ(reports.texts[0].find(wrong.password), std::string::npos);
    EXPECT_EQ(reports.texts[0].find(server.password), std::string::npos);
}

TEST(AdoConnection, DataSourceForms)
{
    testsupport::PgServer server;
    ASSERT_TRUE(Server(server));
    // A socket folder with the port given after a comma, and an instance name.
    for (const std::string& source : {server.folder, server.folder + ",5432"}) {
        testsupport::PgServer s = server;
        s.folder = source;
        CAdoConnection conn;
        EXPECT_TRUE(conn.Connect(PgConnectionString(s, "master").c_str())) << source;
    }
    CapturedReports reports;
    testsupport::PgServer other = server;
    // Fails as long as nothing listens on port 5999. A success would mean that the number after
    // the comma is ignored.
    other.folder = server.folder + ",5999";
    CAdoConnection conn;
    EXPECT_FALSE(conn.Connect(PgConnectionString(other, "master").c_str()));
}

TEST(AdoConnection, CatalogueLookupBindsTheName)
{
    testsupport::PgServer server;
    ASSERT_TRUE(Server(server));
    for (const std::string tail : {"it's", "q\"uote", "br]acket", "se;mi", " blank ", "MiXeD", "Größe"}) {
        ScopedPgDatabase db(server, UniqueDatabaseName(tail));
        ASSERT_TRUE(db.Created()) << tail;
        CAdoConnection master;
        ASSERT_TRUE(master.Connect(PgConnectionString(server, "master").c_str()));
        CAdoRecordset rs;
        // Names such as it's would break the statement if pasted in, so the name travels as a
        // bound value and must match exactly, blanks and case included.
        ASSERT_TRUE(rs.OpenQuery(&master, "SELECT datname FROM pg_catalog.pg_database WHERE datname = $1", {db.Name()}));
        ASSERT_EQ(rs.IsEOF(), 0) << db.Name();
        EXPECT_EQ(rs.GetString(0), db.Name());
        // Declared after db and so destroyed before it. PostgreSQL refuses a plain DROP DATABASE
        // while a session is still connected.
        CAdoConnection inside;
        EXPECT_TRUE(inside.Connect(db.ConnectionString().c_str())) << db.Name();
    }
}

} // namespace
