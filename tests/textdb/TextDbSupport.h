#pragma once

// What the text-database tests share: the fixture's PostgreSQL server,
// connection strings for it and for SQLite files, and databases made for one
// test and dropped after it.

#include "PgCluster.h"
#include "textdb/Ado.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace textdbtest {

// The fixture's server; the test fails with the reason when it is not there.
bool Server(testsupport::PgServer& server);

std::string PgConnectionString(const testsupport::PgServer& server, const std::string& database);
std::string SqliteConnectionString(const std::string& path);

// A database name unique to the running test, with the given tail.
std::string UniqueDatabaseName(const std::string& tail = {});

// Creates a database for the test; drops it (and any it was told about) at
// the end.
class ScopedPgDatabase {
public:
    ScopedPgDatabase(const testsupport::PgServer& server, const std::string& name, bool create = true);
    ~ScopedPgDatabase();
    const std::string& Name() const { return m_name; }
    std::string ConnectionString() const { return PgConnectionString(m_server, m_name); }
    bool Created() const { return m_created; }

private:
    testsupport::PgServer m_server;
    std::string m_name;
    bool m_created = false;
};

// Makes an empty SQLite database file (rollback journal, or WAL when asked).
bool MakeSqliteFile(const std::string& path, bool wal = false);

// Collects the texts a failed Connect shows, for the life of the object.
class CapturedReports {
public:
    CapturedReports();
    ~CapturedReports();
    std::vector<std::string> texts;

private:
    textdb::ComErrorSink m_old;
};

} // namespace textdbtest
