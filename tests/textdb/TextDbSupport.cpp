/*
 * Sets up what the text-database tests need and undoes it afterwards. A test gets the server from
 * Server, passes it with a name from UniqueDatabaseName to ScopedPgDatabase, and connects through
 * the strings built here. ScopedPgDatabase works over its own short connection to "master" and
 * drops its database when it goes out of scope. The error sink is shared by the whole process:
 * CapturedReports and the drop each replace it and put the old one back, so nested replacements
 * must end in reverse order.
 */
#include "TextDbSupport.h"

#include "textdb/ConnectionString.h"

#include <sqlite3.h>

#include <atomic>
#include <unistd.h>

namespace textdbtest {

bool Server(testsupport::PgServer& server)
{
    std::string why;
    if (testsupport::FindTestPgServer(server, why))
        return true;
    ADD_FAILURE() << why;
    return false;
}

std::string PgConnectionString(const testsupport::PgServer& server, const std::string& database)
{
    using textdb::ConnectionPair;
    return "Provider=SQLOLEDB.1;Persist Security Info=False;" + ConnectionPair("User ID", server.user) + ";"
        + ConnectionPair("Password", server.password) + ";" + ConnectionPair("Initial Catalog", database) + ";"
        + ConnectionPair("Data Source", server.folder);
}

std::string SqliteConnectionString(const std::string& path)
{
    return "Provider=Microsoft.Jet.OLEDB.4.0;" + textdb::ConnectionPair("Data Source", path);
}

std::string UniqueDatabaseName(const std::string& tail)
{
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string base = info ? std::string(info->test_suite_name()) + "." + info->name() : "t";
    // The names of parameterised tests hold '/', as in "Kinds/UserTablesOnEngine.X/0".
    for (char& c : base)
        if (c == '/')
            c = '.';
    // PostgreSQL keeps 63 bytes of a name.
    if (base.size() > 30)
        base = base.substr(base.size() - 30);
    // Pid and counter keep parallel processes and repeated calls apart. With a seven-digit pid and
    // a ten-digit counter the front takes 20 bytes and the base at most 30, which leaves 13 of the
    // 63 for the tail.
    return "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + base + tail;
}

ScopedPgDatabase::ScopedPgDatabase(const testsupport::PgServer& server, const std::string& name, bool create)
    : m_server(server), m_name(name)
{
    if (!create)
        return;
    textdb::CAdoConnection master;
    if (!master.Connect(PgConnectionString(server, "master").c_str())) {
        ADD_FAILURE() << "cannot reach the test server: " << master.LastError().description;
        return;
    }
    m_created = master.Execute(("CREATE DATABASE " + textdb::QuoteSqlIdentifier(name)).c_str());
    if (!m_created)
        ADD_FAILURE() << "cannot create database " << name << ": " << master.LastError().description;
}

ScopedPgDatabase::~ScopedPgDatabase()
{
    // Runs even when create was false, so a database made by the code under test goes too; IF
    // EXISTS covers one that was never made. FORCE ends sessions still open on it, which would
    // otherwise block the drop.
    textdb::CAdoConnection master;
    auto old = textdb::SetComErrorSink([](const std::string&) {});
    if (master.Connect(PgConnectionString(m_server, "master").c_str()))
        master.Execute(("DROP DATABASE IF EXISTS " + textdb::QuoteSqlIdentifier(m_name) + " WITH (FORCE)").c_str());
    textdb::SetComErrorSink(old);
}

bool MakeSqliteFile(const std::string& path, bool wal)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, wal ? "PRAGMA journal_mode=WAL" : "PRAGMA user_version=1", nullptr, nullptr, nullptr) == SQLITE_OK;
    // SQLite writes nothing to a new file until something changes it; setting user_version puts a
    // real header on disk.
    ok = ok && sqlite3_exec(db, "PRAGMA user_version=1", nullptr, nullptr, nullptr) == SQLITE_OK;
    // A failed open can still leave a handle to release, and closing null does nothing, so this
    // runs on both paths.
    sqlite3_close_v2(db);
    return ok;
}

CapturedReports::CapturedReports()
{
    // The sink holds this object's address until the destructor restores the old one, so the
    // object must stay where it was built.
    m_old = textdb::SetComErrorSink([this](const std::string& text) { texts.push_back(text); });
}

CapturedReports::~CapturedReports() { textdb::SetComErrorSink(m_old); }

} // namespace textdbtest
